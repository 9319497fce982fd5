/*
 * Draws a ride's sound, passes and marks over the race time in a widget that zooms and pans. The
 * setters keep what they are given and ask for a repaint; paintEvent then draws from the bottom
 * layer up and ends with DrawMarks and DrawRuler. The mapping to pixels rests on first_ (the
 * second at the left edge) and perPixel_ (seconds per pixel), which Clamp holds inside the ride.
 * While fitted_ is false each paint shows the whole ride; a zoom, a drag or ShowSpan sets it and
 * keeps the chosen span. The differences index the logged and the re-timed passes, so all three
 * must belong together when a paint comes.
 */
#include "qt/ReviewView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/LevelMeter.h"
#include "race/RideSamples.h"
#include "results/Standings.h"

namespace korvane {

namespace {

constexpr int kRulerHeight = 22;
// The narrowest view: a few buffers of the smallest size across the width.
constexpr double kMinSecondsPerPixel = 1.0 / kRideSampleRate;

// Pass times parse to hundredths of a second. A text that does not parse gives -1, which the
// maximum in RideSeconds passes over.
double SecondsOf(const std::string& passTime) {
    const auto time = ParsePassTime(passTime);
    return time ? static_cast<double>(*time) / 100.0 : -1.0;
}

// HH:MM:SS as the race clock shows it, with hundredths when the ruler is that fine.
QString ClockText(double seconds, bool hundredths) {
    // Rounded to whole hundredths once, before the split, so a carry reaches every field: 59.999
    // becomes 6000 and reads 00:01:00. Without hundredths the remainder is dropped, not rounded:
    // 1.99 reads 00:00:01.
    const auto total = static_cast<std::int64_t>(std::llround(std::max(0.0, seconds) * 100.0));
    const std::int64_t h = total / 360000;
    const std::int64_t m = total / 6000 % 60;
    const std::int64_t s = total / 100 % 60;
    QString text = QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(h),
                                     static_cast<long long>(m), static_cast<long long>(s));
    if (hundredths) text += QString::asprintf(":%02lld", static_cast<long long>(total % 100));
    return text;
}

}  // namespace

// With WA_OpaquePaintEvent Qt does not clear the background, so paintEvent has to fill the whole
// widget itself. With tracking off, move events come only while a button is held. The
// SetSensitivity call gives threshold_ its first real bounds.
ReviewView::ReviewView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(400, 200);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    SetSensitivity(8);
}

QColor ReviewView::EnvelopeColor() {
    return QColor(40, 70, 140);
}

QColor ReviewView::ThresholdColor() {
    return QColor(220, 0, 0);
}

QColor ReviewView::MarkColor(PassDifferences::Kind kind) {
    switch (kind) {
        case PassDifferences::Kind::Same:
            return QColor(0, 0, 0);
        case PassDifferences::Kind::Moved:
            return QColor(230, 120, 0);
        case PassDifferences::Kind::New:
            return QColor(0, 150, 0);
        case PassDifferences::Kind::Lost:
            return QColor(200, 0, 160);
    }
    return QColor(0, 0, 0);
}

// Null is allowed and draws no sound. Clearing fitted_ makes the next paint show the whole ride,
// so the zoom of the last sound is not carried over to this one.
void ReviewView::SetEnvelope(std::shared_ptr<const audio::SoundEnvelope> envelope) {
    envelope_ = std::move(envelope);
    fitted_ = false;
    update();
}

void ReviewView::SetSensitivity(int sensitivity) {
    sensitivity_ = sensitivity;
    // The meter's rule: a sample is loud when its level passes ten times the sensitivity. The level
    // falls to the rest point and rises past it, so two sample values bound the quiet ones.
    const std::int32_t threshold = sensitivity * 10;
    // Both searches start at 900 and step outwards, so each stops at the nearest loud value on its
    // side; sensitivity 8 looks for a level above 80. When nothing on a side is loud, the bound
    // stays at the end of the 16-bit range and its line lies on the plot's edge.
    int high = 32767;
    for (int s = 900; s <= 32767; ++s) {
        if (SampleLevel(static_cast<std::int16_t>(s)) > threshold) {
            high = s;
            break;
        }
    }
    int low = -32768;
    for (int s = 900; s >= -32768; --s) {
        if (SampleLevel(static_cast<std::int16_t>(s)) > threshold) {
            low = s;
            break;
        }
    }
    threshold_ = {high, low};
    update();
}

std::pair<int, int> ReviewView::ThresholdSamples() const {
    return threshold_;
}

void ReviewView::SetLogged(std::vector<LoggedPass> logged) {
    logged_ = std::move(logged);
    update();
}

// The differences must have been made from this re-timing and from the passes last given to
// SetLogged: paintEvent uses their indexes without a check. Replacing the lists one after the
// other is fine, as update() only schedules a paint.
void ReviewView::SetRetimed(RetimedRide retimed, PassDifferences differences, double deadSeconds) {
    retimed_ = std::move(retimed);
    differences_ = std::move(differences);
    deadSeconds_ = deadSeconds;
    update();
}

// The longer of the sound and the latest logged pass, so passes stay reachable when the sound is
// short or absent. The floor of one second keeps the scale above zero for an empty view.
double ReviewView::RideSeconds() const {
    double seconds = envelope_ ? static_cast<double>(envelope_->Samples()) / kRideSampleRate : 0.0;
    for (const auto& p : logged_) seconds = std::max(seconds, SecondsOf(p.time));
    return std::max(seconds, 1.0);
}

// The scale comes from the width at the time of the call: 10 seconds over 1000 pixels give 0.01.
// Setting fitted_ stops the next paint from going back to the whole ride.
void ReviewView::ShowSpan(double first, double span) {
    fitted_ = true;
    perPixel_ = std::max(kMinSecondsPerPixel, span / std::max(1, width()));
    first_ = first;
    Clamp();
    update();
}

// The scale is settled first because the limit of first_ depends on it. For a 600-second ride 1000
// pixels wide, the scale is at most 0.6; at 0.1 the view covers 100 seconds, so first_ can reach
// 500. The one-second floor of RideSeconds keeps the scale's bounds in order for widths up to
// kRideSampleRate pixels.
void ReviewView::Clamp() {
    const double whole = RideSeconds();
    perPixel_ = std::clamp(perPixel_, kMinSecondsPerPixel, whole / std::max(1, width()));
    first_ = std::clamp(first_, 0.0, std::max(0.0, whole - perPixel_ * width()));
}

// The result is not limited to the widget: a moment before first_ is negative, and callers drop
// what lies outside.
double ReviewView::XOfSeconds(double seconds) const {
    return (seconds - first_) / perPixel_;
}

int ReviewView::PlotHeight() const {
    return std::max(1, height() - kRulerHeight);
}

int ReviewView::YOfSample(int sample) const {
    // Full scale fills the plot; the rest point of the line is in the middle.
    const double h = PlotHeight();
    // Larger samples lie higher. In a plot of 101 pixels, 32767 falls on row 0, 0 on row 50 and
    // -32768 on row 100.
    return static_cast<int>(std::lround((32768.0 - sample) / 65536.0 * (h - 1)));
}

void ReviewView::resizeEvent(QResizeEvent*) {
    // A view the user has zoomed keeps its scale, and Clamp moves it back only if the new width
    // would reach past the ride's end.
    if (!fitted_) perPixel_ = RideSeconds() / std::max(1, width());
    Clamp();
}

void ReviewView::paintEvent(QPaintEvent*) {
    // The fit is worked out again here, as the ride's length may have changed since the last
    // resize: SetEnvelope and SetLogged do not touch the scale.
    if (!fitted_) {
        perPixel_ = RideSeconds() / std::max(1, width());
        first_ = 0;
    }
    QPainter painter(this);
    const int w = width();
    const int plot = PlotHeight();
    painter.fillRect(rect(), QColor(255, 255, 255));

    // The dead time after each pass, then the filter's blocks, under the sound.
    for (const RetimedPass& p : retimed_.passes) {
        const double from = static_cast<double>(p.tick.count()) / 1e9;
        const double x0 = XOfSeconds(from);
        const double x1 = XOfSeconds(from + deadSeconds_);
        if (x1 < 0 || x0 > w) continue;
        // At least one pixel wide, so that a short span is still seen when a long ride is zoomed
        // out.
        painter.fillRect(QRectF(x0, 0, std::max(1.0, x1 - x0), plot), QColor(225, 225, 225));
    }
    for (const BlockedSpan& b : retimed_.blocked) {
        const double x0 = XOfSeconds(static_cast<double>(b.from.count()) / 1e9);
        const double x1 = XOfSeconds(static_cast<double>(b.to.count()) / 1e9);
        if (x1 < 0 || x0 > w) continue;
        painter.fillRect(QRectF(x0, 0, std::max(1.0, x1 - x0), plot), QColor(255, 225, 180));
    }

    if (envelope_) {
        // One bin for each pixel column; the vector is a member so that its memory is reused from
        // paint to paint. Columns works in samples, hence both values are multiplied by the sample
        // rate.
        columns_.resize(static_cast<std::size_t>(std::max(0, w)));
        envelope_->Columns(first_ * kRideSampleRate, perPixel_ * kRideSampleRate, columns_);
        painter.setPen(EnvelopeColor());
        for (int x = 0; x < w; ++x) {
            const audio::SoundEnvelope::Bin& bin = columns_[static_cast<std::size_t>(x)];
            if (bin.Empty()) continue;
            painter.drawLine(x, YOfSample(bin.high), x, YOfSample(bin.low));
        }
    }

    painter.setPen(QPen(ThresholdColor(), 1));
    painter.drawLine(0, YOfSample(threshold_.first), w, YOfSample(threshold_.first));
    painter.drawLine(0, YOfSample(threshold_.second), w, YOfSample(threshold_.second));

    // The ride's own passes the re-timing lost, and its struck rows, under the re-timed ones.
    std::vector<Mark> marks;
    // Marks added later are drawn over earlier ones, which puts the re-timed passes on top.
    for (const auto& item : differences_.items) {
        if (item.kind != PassDifferences::Kind::Lost || !item.logged) continue;
        const LoggedPass& p = logged_[*item.logged];
        marks.push_back(
            {SecondsOf(p.time), MarkColor(item.kind), QString::fromStdString(p.time), false, true});
    }
    for (const LoggedPass& p : logged_) {
        if (!p.struck) continue;
        marks.push_back({SecondsOf(p.time), QColor(130, 130, 130),
                         QString::number(p.row) + ": " + QString::fromStdString(p.time), true, true});
    }
    for (const auto& item : differences_.items) {
        // Every item with a re-timed pass is drawn at that pass's time, so a moved one stands at
        // its new place, in the colour of its kind.
        if (!item.retimed) continue;
        const RetimedPass& p = retimed_.passes[*item.retimed];
        marks.push_back({SecondsOf(p.time), MarkColor(item.kind),
                         QString::number(p.row) + ": " + QString::fromStdString(p.time), false, false});
    }
    DrawMarks(painter, marks);
    DrawRuler(painter);
}

// Spans may come in any order; the result keeps theirs. For (0,50), (20,70), (60,110) with two
// lines and a gap of 4 the answer is 0, 1, 0: the second starts before 54, the third after it.
// With one line it is 0, -1, 0.
std::vector<int> StackLabels(const std::vector<std::pair<int, int>>& spans, int lines, int gap) {
    std::vector<int> line(spans.size(), -1);
    std::vector<std::size_t> order(spans.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Stable, so of two labels starting at the same place the one given first gets the upper line.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return spans[a].first < spans[b].first; });
    // Left to right, each label on the first line free where it starts: as few lines as can be.
    std::vector<int> ends;
    for (const std::size_t i : order) {
        std::size_t free = 0;
        while (free < ends.size() && ends[free] + gap > spans[i].first) ++free;
        // A label left out does not touch ends, so it takes no room from those after it.
        if (static_cast<int>(free) >= lines) continue;
        if (free == ends.size()) ends.push_back(0);
        ends[free] = spans[i].second;
        line[i] = static_cast<int>(free);
    }
    return line;
}

void ReviewView::DrawMarks(QPainter& painter, const std::vector<Mark>& marks) {
    const int plot = PlotHeight();
    const QFontMetrics metrics = painter.fontMetrics();
    const int line = metrics.height();
    std::vector<std::pair<int, int>> spans;
    std::vector<int> xs;
    for (const Mark& m : marks) {
        const double x = XOfSeconds(m.seconds);
        const int xi =
            x < -200 || x > width() + 1 ? std::numeric_limits<int>::min() : static_cast<int>(std::lround(x));
        xs.push_back(xi);
        spans.emplace_back(xi + 3, xi + 3 + metrics.horizontalAdvance(m.label));
    }
    // A label that finds no line free (the marks too close for the plot's height) waits for a closer
    // look: zoomed in, the marks part.
    const std::vector<int> lines = StackLabels(spans, std::max(1, plot / line - 1), 4);
    labels_.clear();
    for (std::size_t i = 0; i < marks.size(); ++i) {
        if (xs[i] == std::numeric_limits<int>::min()) continue;
        const Mark& m = marks[i];
        QPen pen(m.color, 1);
        if (m.dashed) pen.setStyle(Qt::DashLine);
        painter.setPen(pen);
        painter.drawLine(xs[i], 0, xs[i], plot - 1);
        if (lines[i] < 0) continue;
        QFont font = painter.font();
        font.setStrikeOut(m.struck);
        painter.setFont(font);
        const QPoint at(spans[i].first, line * (lines[i] + 1));
        painter.drawText(at, m.label);
        labels_.push_back(QRect(at.x(), at.y() - metrics.ascent(), spans[i].second - spans[i].first, line));
        // The painter's font outlives this call, so the strike-out is taken off again before the
        // next label and the ruler.
        font.setStrikeOut(false);
        painter.setFont(font);
    }
}

void ReviewView::DrawRuler(QPainter& painter) {
    const int w = width();
    const int top = PlotHeight();
    painter.fillRect(QRect(0, top, w, kRulerHeight), palette().window());
    painter.setPen(palette().windowText().color());
    painter.drawLine(0, top, w, top);
    // A step that leaves room for a label between ticks.
    const int labelWidth = painter.fontMetrics().horizontalAdvance(QStringLiteral("00:00:00:00")) + 16;
    // The seconds one label covers. At 0.5 seconds per pixel and a label of 100 pixels that is 50,
    // so the step becomes 60; when even 7200 is too small, 7200 is used.
    const double minStep = perPixel_ * labelWidth;
    static const double steps[] = {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1,   2,    5,    10,
                                   15,   30,   60,   120, 300, 600, 900, 1800, 3600, 7200};
    double step = steps[std::size(steps) - 1];
    for (const double s : steps) {
        if (s >= minStep) {
            step = s;
            break;
        }
    }
    const bool hundredths = step < 1.0;
    // Starts at the first multiple of the step inside the view, so ticks stay on round times while
    // panning: from 95 with a step of 60 the first is 120.
    for (double t = std::ceil(first_ / step) * step; XOfSeconds(t) < w; t += step) {
        const int x = static_cast<int>(std::lround(XOfSeconds(t)));
        painter.drawLine(x, top, x, top + 4);
        painter.drawText(QPoint(x + 2, top + kRulerHeight - 5), ClockText(t, hundredths));
    }
}

void ReviewView::wheelEvent(QWheelEvent* event) {
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return;
    fitted_ = true;
    const double x = event->position().x();
    // The moment under the pointer, taken before the scale changes and put back under it
    // afterwards. With first_ 100, scale 0.1 and x 500 it is 150; one notch in makes the scale
    // 0.08 and first_ 110.
    const double at = first_ + x * perPixel_;
    perPixel_ *= std::pow(0.8, steps);
    // Clamped twice: first_ must be worked out from the scale really allowed, and may then itself
    // lie outside the ride.
    Clamp();
    first_ = at - x * perPixel_;
    Clamp();
    update();
    event->accept();
}

void ReviewView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragFrom_ = event->pos();
    dragFirst_ = first_;
}

void ReviewView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragFrom_) return;
    fitted_ = true;
    // Counted from where the drag began, not from the last move, so after pulling past the ride's
    // edge the picture meets the pointer again on the way back.
    first_ = dragFirst_ - (event->pos().x() - dragFrom_->x()) * perPixel_;
    Clamp();
    update();
}

void ReviewView::mouseReleaseEvent(QMouseEvent*) {
    dragFrom_.reset();
}

}  // namespace korvane
