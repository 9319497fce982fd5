#pragma once

#include <QSlider>

namespace korvane::qt {

// A horizontal slider that keeps its groove, handle and ticks in the top band of its bounds, however
// tall it is laid out, so that read-outs placed beside that band line up with the handle. Drawing and
// mouse hits both go through the style option, so both see the same band.
class TrackBarSlider : public QSlider {
    Q_OBJECT
  public:
    explicit TrackBarSlider(QWidget* parent = nullptr);

    // Height of the band the slider is drawn in.
    static constexpr int kBandHeight = 29;

  protected:
    void initStyleOption(QStyleOptionSlider* option) const override;
};

}  // namespace korvane::qt
