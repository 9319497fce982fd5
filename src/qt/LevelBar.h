#pragma once

#include <QColor>
#include <QWidget>
#include <cstdint>

namespace korvane {

// The input's level as a bar on the sensitivity's scale: the fill up to the level (green while quiet, red
// once above the threshold), a thin line at the held peak and a dark mark at the threshold.
class LevelBar : public QWidget {
    Q_OBJECT

  public:
    // A sample's level runs from 0 to this.
    static constexpr int kScale = 337;
    static inline const QColor kQuiet{46, 155, 58};
    static inline const QColor kLoud{210, 60, 44};
    static inline const QColor kPeak{240, 160, 32};
    static inline const QColor kMark{20, 20, 20};

    explicit LevelBar(QWidget* parent = nullptr);

    void SetReading(std::int32_t level, std::int32_t peak, std::int32_t threshold);
    std::int32_t Level() const { return level_; }
    std::int32_t Peak() const { return peak_; }
    std::int32_t Threshold() const { return threshold_; }
    // The column where a level stands inside the bar's frame.
    int ColumnOf(std::int32_t level) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::int32_t level_ = 0;
    std::int32_t peak_ = 0;
    std::int32_t threshold_ = 0;
};

}  // namespace korvane
