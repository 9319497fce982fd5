#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/RideReview.h"
#include "audio/SoundEnvelope.h"

namespace korvane {

// The picture of a ride under review: its sound as an envelope over the race time, the loud threshold
// of the sensitivity as two lines, each re-timed pass as a mark with its row and time (coloured by how
// it differs from the ride's own log), the dead time after each as a shaded span, the filter's blocked
// spans, the ride's own passes that the re-timing lost and its struck ones struck, and a ruler in the
// race clock's text. The wheel zooms about the pointer, a drag pans.
class ReviewView : public QWidget {
    Q_OBJECT

  public:
    explicit ReviewView(QWidget* parent = nullptr);

    void SetEnvelope(std::shared_ptr<const audio::SoundEnvelope> envelope);
    void SetSensitivity(int sensitivity);
    void SetLogged(std::vector<LoggedPass> logged);
    // The re-timing shown and how it differs from the logged passes; `dead` is the dead time after each.
    void SetRetimed(RetimedRide retimed, PassDifferences differences, double deadSeconds);

    // Shows seconds `first` to `first + span` of the ride across the width.
    void ShowSpan(double first, double span);
    double FirstSecond() const { return first_; }
    double SecondsPerPixel() const { return perPixel_; }

    // Where the picture puts a moment of the ride, and a sample value.
    double XOfSeconds(double seconds) const;
    int YOfSample(int sample) const;
    // The lowest loud sample above the rest point and the highest loud one below it, at the sensitivity.
    std::pair<int, int> ThresholdSamples() const;
    // The plot's height: the ruler is drawn below it.
    int PlotHeight() const;

    // Where the last paint wrote the marks' labels.
    const std::vector<QRect>& LabelRects() const { return labels_; }

    static QColor EnvelopeColor();
    static QColor ThresholdColor();
    static QColor MarkColor(PassDifferences::Kind kind);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    double RideSeconds() const;
    void Clamp();
    void DrawRuler(QPainter& painter);
    struct Mark {
        double seconds;
        QColor color;
        QString label;
        bool struck;
        bool dashed;
    };
    // Each mark's line, and its label beside it on the first text line where it overlaps no other label.
    void DrawMarks(QPainter& painter, const std::vector<Mark>& marks);

    std::shared_ptr<const audio::SoundEnvelope> envelope_;
    int sensitivity_ = 8;
    std::pair<int, int> threshold_{0, 0};
    std::vector<LoggedPass> logged_;
    RetimedRide retimed_;
    PassDifferences differences_;
    double deadSeconds_ = 1.0;
    double first_ = 0.0;
    double perPixel_ = 0.01;
    bool fitted_ = false;
    std::optional<QPoint> dragFrom_;
    double dragFirst_ = 0.0;
    std::vector<audio::SoundEnvelope::Bin> columns_;
    std::vector<QRect> labels_;
};

// The text line of each label spanning `spans` (left, right) so that no two on a line come closer than
// `gap`, as few lines as can be, of at most `lines`: -1 for one that finds no line free.
std::vector<int> StackLabels(const std::vector<std::pair<int, int>>& spans, int lines, int gap);

}  // namespace korvane
