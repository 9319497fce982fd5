/*
 * Lays a results sheet out on A4 pages and paints it through one QPainter, on a PDF writer or a
 * printer alike. PaintResultsSheet sets the page layout, draws the title and subtitle lines, then
 * hands each table to DrawTable, which shrinks the type or slices the columns to fit and draws row
 * by row. PageFlow holds the vertical position they share: code asks it for room, draws at its Y
 * and then advances it by the height drawn.
 */
#include "qt/ResultsPrinter.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <algorithm>
#include <numeric>
#include <vector>

#include "qt/Text.h"

namespace korvane::qt {

namespace {

constexpr double kMarginMm = 15;
constexpr double kTablePoints = 9;
// Below this a printed table is hard to read: wider tables are sliced instead.
constexpr double kLeastTablePoints = 7;
constexpr double kTitlePoints = 15;

QFont SheetFont(double points, bool bold = false) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QString Q(const std::string& text) {
    return ToQt(text);
}

// The pages as the painter sees them, top to bottom, with a running head on every page after the
// first.
class PageFlow {
  public:
    PageFlow(QPainter& painter, QPagedPaintDevice& device, const QString& runningHead)
        : painter_(painter), device_(device), runningHead_(runningHead) {
        // The viewport is the page inside its margins in the device's own pixels, so every width
        // and height in the layout is in those pixels too.
        area_ = QRectF(QPointF(0, 0), painter.viewport().size());
        y_ = 0;
    }

    const QRectF& Area() const { return area_; }
    double Y() const { return y_; }
    void Advance(double height) { y_ += height; }
    // Room for `height` more on this page, else a new page; true when a new page was begun.
    bool Need(double height) {
        // Content already at the top of a page gets no new one, so a block taller than the page
        // starts there instead of leaving a page with nothing but its running head.
        if (y_ + height <= area_.bottom() || y_ <= pageTop_) return false;
        NewPage();
        return true;
    }
    // Leaves the painter with the running head's small font, so a caller sets its own font after
    // Need or NewPage, not before.
    void NewPage() {
        device_.newPage();
        ++page_;
        painter_.setFont(SheetFont(kTablePoints - 1));
        const QFontMetricsF fm(painter_.font(), &device_);
        painter_.drawText(QRectF(area_.left(), area_.top(), area_.width(), fm.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, runningHead_);
        painter_.drawText(QRectF(area_.left(), area_.top(), area_.width(), fm.height()),
                          Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Стр. %1").arg(page_));
        // The head takes one line height and the rest of the 1.6 is the gap below it; pageTop_
        // remembers this spot so that Need can tell an unused page.
        y_ = area_.top() + fm.height() * 1.6;
        pageTop_ = y_;
    }

  private:
    QPainter& painter_;
    QPagedPaintDevice& device_;
    QString runningHead_;
    QRectF area_;
    double y_ = 0;
    double pageTop_ = 0;
    int page_ = 1;
};

// Fonts and column widths measured together at one type size. A width includes the padding on both
// sides, so the text of a cell gets the width less twice the padding.
struct Layout {
    QFont font;
    QFont bold;
    std::vector<double> widths;  // each column's
    double padding = 0;
};

// Each column as wide as its widest cell and the widest word of its heading (headings wrap).
Layout Measure(const ResultsSheet::Table& table, double points, QPaintDevice* dev) {
    Layout l;
    l.font = SheetFont(points);
    l.bold = SheetFont(points, true);
    // Metrics are taken for the device, since a point size means a different number of pixels on
    // each: 9 points are 37.5 pixels at 300 dpi.
    const QFontMetricsF fm(l.font, dev);
    const QFontMetricsF bm(l.bold, dev);
    l.padding = fm.averageCharWidth() * 0.8;
    l.widths.assign(table.header.size(), 0);
    for (std::size_t c = 0; c < table.header.size(); ++c) {
        for (const QString& word : Q(table.header[c]).split(' ', Qt::SkipEmptyParts))
            l.widths[c] = std::max(l.widths[c], bm.horizontalAdvance(word));
        // A row may have fewer cells than the heading; the missing ones add nothing to the width.
        for (const auto& row : table.rows)
            if (c < row.size()) l.widths[c] = std::max(l.widths[c], fm.horizontalAdvance(Q(row[c])));
        l.widths[c] += 2 * l.padding;
    }
    return l;
}

double Sum(const std::vector<double>& widths, const std::vector<std::size_t>& columns) {
    double sum = 0;
    for (std::size_t c : columns) sum += widths[c];
    return sum;
}

// The slices of columns that fit the width, each beginning with the key columns.
std::vector<std::vector<std::size_t>> Slices(const Layout& l, std::size_t keys, double width) {
    // Columns are added greedily until the next one would overflow. With widths 10, 20, 30, 40,
    // 30, two key columns and a page 100 wide, columns 0 to 3 fill exactly 100, column 4 would
    // make 130, and the slices are {0, 1, 2, 3} and {0, 1, 4}.
    std::vector<std::vector<std::size_t>> slices;
    const std::size_t n = l.widths.size();
    keys = std::min(keys, n);
    std::vector<std::size_t> key(keys);
    std::iota(key.begin(), key.end(), 0);
    std::vector<std::size_t> slice = key;
    for (std::size_t c = keys; c < n; ++c) {
        slice.push_back(c);
        // A column that overflows right beside the keys stays there in a slice of its own; without
        // the size test a slice of key columns alone would be stored before it.
        if (Sum(l.widths, slice) > width && slice.size() > keys + 1) {
            slice.pop_back();
            slices.push_back(slice);
            slice = key;
            slice.push_back(c);
        }
    }
    // The last slice is still open when the loop ends. A table with nothing but key columns never
    // stores one in the loop, so it gets its single slice here.
    if (slices.empty() || slice.size() > keys) slices.push_back(slice);
    return slices;
}

void DrawTable(QPainter& p, PageFlow& flow, const ResultsSheet::Table& table) {
    QPaintDevice* dev = p.device();
    const double width = flow.Area().width();
    double points = kTablePoints;
    Layout l = Measure(table, points, dev);
    // Widths follow the font, so each half-point step is measured afresh: 9, 8.5, 8, 7.5, 7. A
    // table still too wide at 7 keeps that size and is sliced.
    while (std::accumulate(l.widths.begin(), l.widths.end(), 0.0) > width && points > kLeastTablePoints) {
        points -= 0.5;
        l = Measure(table, points, dev);
    }
    // A cell wider than the page even alone (a very long name) is cut with an ellipsis.
    for (double& w : l.widths) w = std::min(w, width / 2);
    // A negative key count becomes 0 before the cast; cast directly it would turn into a huge
    // number, which Slices would cut down to all the columns.
    const auto slices = Slices(l, static_cast<std::size_t>(std::max(table.keyColumns, 0)), width);

    const QFontMetricsF fm(l.font, dev);
    const double rowHeight = fm.height() * 1.35;
    for (std::size_t s = 0; s < slices.size(); ++s) {
        const std::vector<std::size_t>& columns = slices[s];
        const double tableWidth = Sum(l.widths, columns);
        // The heading's lines: as many as its most wrapped cell needs.
        int headerLines = 1;
        const QFontMetricsF bm(l.bold, dev);
        for (std::size_t c : columns) {
            // The 1000 is only room to wrap in; the height that comes back, divided by the line
            // spacing, gives the number of lines.
            const QRectF need = bm.boundingRect(QRectF(0, 0, l.widths[c] - 2 * l.padding, 1000),
                                                Qt::TextWordWrap | Qt::AlignHCenter, Q(table.header[c]));
            headerLines =
                std::max(headerLines, static_cast<int>(std::lround(need.height() / bm.lineSpacing())));
        }
        // The heading gets the same spare space as a row: with a line height of 40 a row is 54, so
        // two heading lines of 42 make 84 + 14 = 98.
        const double headerHeight = bm.lineSpacing() * headerLines + rowHeight - fm.height();

        QString caption = Q(table.caption);
        if (slices.size() > 1) caption += QStringLiteral(" (часть %1 из %2)").arg(s + 1).arg(slices.size());
        const QFont captionFont = SheetFont(kTablePoints + 2, true);
        const double captionHeight = QFontMetricsF(captionFont, dev).height() * 1.5;
        // Caption, heading and one row are reserved together, so a caption is not left alone at
        // the foot of a page.
        flow.Need(captionHeight + headerHeight + rowHeight);
        p.setFont(captionFont);
        p.drawText(QRectF(flow.Area().left(), flow.Y(), width, captionHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, caption);
        flow.Advance(captionHeight);

        // Draws at the flow's current position and advances past the heading, so the same call
        // serves the start of a slice and the top of each page it runs onto.
        const auto drawHeader = [&] {
            double x = flow.Area().left();
            p.setFont(l.bold);
            p.fillRect(QRectF(x, flow.Y(), tableWidth, headerHeight), QColor(225, 225, 225));
            for (std::size_t c : columns) {
                p.drawText(QRectF(x + l.padding, flow.Y(), l.widths[c] - 2 * l.padding, headerHeight),
                           Qt::AlignCenter | Qt::TextWordWrap, Q(table.header[c]));
                x += l.widths[c];
            }
            p.drawLine(QPointF(flow.Area().left(), flow.Y() + headerHeight),
                       QPointF(flow.Area().left() + tableWidth, flow.Y() + headerHeight));
            flow.Advance(headerHeight);
        };
        drawHeader();
        for (std::size_t r = 0; r < table.rows.size(); ++r) {
            // This must come before Y is read for the row, because a new page moves it.
            if (flow.Need(rowHeight)) drawHeader();
            const auto& row = table.rows[r];
            double x = flow.Area().left();
            // Shading goes by the row's index in the table, so a row looks the same in every slice
            // and on whichever page it falls.
            if (r % 2 == 1) p.fillRect(QRectF(x, flow.Y(), tableWidth, rowHeight), QColor(245, 245, 245));
            p.setFont(l.font);
            for (std::size_t c : columns) {
                const QString text = c < row.size() ? Q(row[c]) : QString();
                const double inner = l.widths[c] - 2 * l.padding;
                p.drawText(QRectF(x + l.padding, flow.Y(), inner, rowHeight),
                           Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(text, Qt::ElideRight, inner));
                x += l.widths[c];
            }
            flow.Advance(rowHeight);
        }
        // The note belongs to the whole table and so is printed once, after its last slice.
        if (!table.note.empty() && s + 1 == slices.size()) {
            const QRectF need = fm.boundingRect(QRectF(0, 0, width, 1000), Qt::TextWordWrap, Q(table.note));
            flow.Need(need.height());
            p.setFont(l.font);
            p.drawText(QRectF(flow.Area().left(), flow.Y(), width, need.height()), Qt::TextWordWrap,
                       Q(table.note));
            flow.Advance(need.height());
        }
        flow.Advance(rowHeight);
    }
}

}  // namespace

bool PaintResultsSheet(const ResultsSheet& sheet, QPagedPaintDevice& device) {
    // The layout has to be set before the painter begins, since PageFlow takes its area from the
    // painter's viewport.
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                     QPageLayout::Millimeter));
    QPainter p;
    if (!p.begin(&device)) return false;
    p.setPen(Qt::black);
    PageFlow flow(p, device, Q(sheet.title));

    const QFont titleFont = SheetFont(kTitlePoints, true);
    p.setFont(titleFont);
    const QFontMetricsF tm(titleFont, &device);
    const QRectF titleNeed =
        tm.boundingRect(QRectF(0, 0, flow.Area().width(), 10000), Qt::TextWordWrap, Q(sheet.title));
    p.drawText(QRectF(flow.Area().left(), flow.Y(), flow.Area().width(), titleNeed.height()),
               Qt::AlignLeft | Qt::TextWordWrap, Q(sheet.title));
    flow.Advance(titleNeed.height() + tm.descent());
    const QFont subtitleFont = SheetFont(kTablePoints + 1);
    p.setFont(subtitleFont);
    const double line = QFontMetricsF(subtitleFont, &device).height() * 1.3;
    for (const std::string& text : sheet.subtitle) {
        p.drawText(QRectF(flow.Area().left(), flow.Y(), flow.Area().width(), line),
                   Qt::AlignLeft | Qt::AlignVCenter, Q(text));
        flow.Advance(line);
    }
    flow.Advance(line / 2);

    DrawTable(p, flow, sheet.standings);
    DrawTable(p, flow, sheet.laps);
    // Ending the painter here finishes the document while the device still exists; for a PDF this
    // writes the closing part of the file, so ResultsPdf has complete bytes when this returns.
    return p.end();
}

bool ResultsPdf(const ResultsSheet& sheet, QByteArray& bytes, QString& error) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setTitle(Q(sheet.title));
    writer.setCreator(QStringLiteral("Korvane"));
    // At 300 dpi the 180 mm between the margins come to about 2126 pixels.
    writer.setResolution(300);
    if (!PaintResultsSheet(sheet, writer)) {
        error = QStringLiteral("не удалось нарисовать лист результатов");
        return false;
    }
    return true;
}

bool PrintResultsSheet(const ResultsSheet& sheet, QPrinter& printer) {
    // The name must be set before painting starts, because the print job is opened with it.
    printer.setDocName(Q(sheet.title));
    return PaintResultsSheet(sheet, printer);
}

}  // namespace korvane::qt
