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
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

#include "qt/Text.h"

namespace korvane::qt {

namespace {

constexpr double kMarginMm = 15;
constexpr double kTablePoints = 9;
// Below this a printed table is hard to read: wider tables are sliced instead.
constexpr double kLeastTablePoints = 7;
constexpr double kTitlePoints = 15;
// A column of long texts is narrowed, its cells wrapped, to no fewer than this many average characters.
constexpr double kLeastWrappedCharacters = 16;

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

// A text in lines of a width: broken at spaces where it can, anywhere within a word longer than the
// line. A text that fits one line is drawn as it is, without a layout of its own. Line breaks and TABs
// in the text (a typed number may hold them) are spaces here: only the width breaks its lines.
class WrappedText {
  public:
    WrappedText(const QString& text, const QFont& font, double width, const QPaintDevice* device,
                Qt::Alignment alignment)
        : text_(OnOneLine(text)), alignment_(alignment) {
        const QFontMetricsF fm(font, device);
        height_ = fm.height();
        if (fm.horizontalAdvance(text_) <= width) return;
        layout_ = std::make_unique<QTextLayout>(text_, font, device);
        QTextOption option(alignment);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout_->setTextOption(option);
        double y = 0;
        layout_->beginLayout();
        for (QTextLine line = layout_->createLine(); line.isValid(); line = layout_->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout_->endLayout();
        height_ = std::max(height_, y);
    }

    double Height() const { return height_; }

    // Draws the text from `topLeft`, `width` wide, with the painter's font: the lines that end within
    // `room` of the top, all of them unless the text is taller.
    void Draw(QPainter& p, QPointF topLeft, double width, double room) const {
        if (!layout_) {
            p.drawText(QRectF(topLeft, QSizeF(width, height_)),
                       static_cast<int>(alignment_ | Qt::AlignVCenter), text_);
            return;
        }
        for (int i = 0; i < layout_->lineCount(); ++i) {
            const QTextLine line = layout_->lineAt(i);
            if (line.y() + line.height() > room) break;
            line.draw(&p, topLeft);
        }
    }

  private:
    static QString OnOneLine(QString text) {
        for (QChar& c : text)
            if (c == u'\n' || c == u'\r' || c == u'\t') c = u' ';
        return text;
    }

    QString text_;
    Qt::Alignment alignment_;
    std::unique_ptr<QTextLayout> layout_;
    double height_ = 0;
};

// The pages as the painter sees them, top to bottom, with a running head on every page after the
// first.
class PageFlow {
  public:
    PageFlow(QPainter& painter, QPagedPaintDevice& device, const QString& runningHead)
        : painter_(painter), device_(device), runningHead_(runningHead) {
        area_ = QRectF(QPointF(0, 0), painter.viewport().size());
        y_ = 0;
        headHeight_ = QFontMetricsF(HeadFont(), &device).height() * 1.6;
    }

    const QRectF& Area() const { return area_; }
    double Y() const { return y_; }
    void Advance(double height) { y_ += height; }
    // The height a page has below its running head.
    double PageRoom() const { return area_.height() - headHeight_; }
    // Room for `height` more on this page, else a new page; true when a new page was begun.
    bool Need(double height) {
        if (y_ + height <= area_.bottom() || y_ <= pageTop_) return false;
        NewPage();
        return true;
    }
    void NewPage() {
        device_.newPage();
        ++page_;
        painter_.setFont(HeadFont());
        const QFontMetricsF fm(painter_.font(), &device_);
        const QRectF line(area_.left(), area_.top(), area_.width(), fm.height());
        const QString number = QStringLiteral("Стр. %1").arg(page_);
        // A long event's name is shortened here, clear of the page's number: the first page has it whole.
        const double room = area_.width() - fm.horizontalAdvance(number) - 3 * fm.averageCharWidth();
        painter_.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                          fm.elidedText(runningHead_, Qt::ElideRight, room));
        painter_.drawText(line, Qt::AlignRight | Qt::AlignVCenter, number);
        y_ = area_.top() + headHeight_;
        pageTop_ = y_;
    }

  private:
    static QFont HeadFont() { return SheetFont(kTablePoints - 1); }

    QPainter& painter_;
    QPagedPaintDevice& device_;
    QString runningHead_;
    QRectF area_;
    double headHeight_ = 0;
    double y_ = 0;
    double pageTop_ = 0;
    int page_ = 1;
};

struct Layout {
    QFont font;
    QFont bold;
    std::vector<double> widths;  // each column's
    double padding = 0;
    // The narrowest a column of long texts is made (WidestColumn).
    double least = 0;
};

// Each column as wide as its widest cell and the widest word of its heading (headings wrap).
Layout Measure(const ResultsSheet::Table& table, double points, QPaintDevice* dev) {
    Layout l;
    l.font = SheetFont(points);
    l.bold = SheetFont(points, true);
    const QFontMetricsF fm(l.font, dev);
    const QFontMetricsF bm(l.bold, dev);
    l.padding = fm.averageCharWidth() * 0.8;
    l.least = fm.averageCharWidth() * kLeastWrappedCharacters + 2 * l.padding;
    l.widths.assign(table.header.size(), 0);
    for (std::size_t c = 0; c < table.header.size(); ++c) {
        for (const QString& word : Q(table.header[c]).split(' ', Qt::SkipEmptyParts))
            l.widths[c] = std::max(l.widths[c], bm.horizontalAdvance(word));
        for (const auto& row : table.rows)
            if (c < row.size()) l.widths[c] = std::max(l.widths[c], fm.horizontalAdvance(Q(row[c])));
        l.widths[c] += 2 * l.padding;
    }
    return l;
}

// How wide the widest columns may be for the table to fit `width`: the widest are narrowed first, their
// cells wrapped, none below `least`. Nothing when even that is too wide; no limit when all fit.
std::optional<double> WidestColumn(const std::vector<double>& widths, double width, double least) {
    const auto total = [&widths](double widest) {
        double sum = 0;
        for (double w : widths) sum += std::min(w, widest);
        return sum;
    };
    if (total(std::numeric_limits<double>::infinity()) <= width)
        return std::numeric_limits<double>::infinity();
    if (total(least) > width) return std::nullopt;
    double fits = least;
    double wide = *std::max_element(widths.begin(), widths.end());
    for (int i = 0; i < 40; ++i) {
        const double mid = (fits + wide) / 2;
        (total(mid) <= width ? fits : wide) = mid;
    }
    return fits;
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

// The largest type, down to the least, in which the table fits `width`: with its cells whole, or with
// its widest columns narrowed (to no less than the layout's least) and their cells wrapped.
std::optional<Layout> FitInType(const ResultsSheet::Table& table, double width, QPaintDevice* dev,
                                bool wrap) {
    for (double points = kTablePoints; points >= kLeastTablePoints; points -= 0.5) {
        Layout l = Measure(table, points, dev);
        const double least = wrap ? l.least : std::numeric_limits<double>::infinity();
        if (const std::optional<double> widest = WidestColumn(l.widths, width, least)) {
            for (double& w : l.widths) w = std::min(w, *widest);
            return l;
        }
    }
    return std::nullopt;
}

// A table too wide for the page is set in smaller type first; one too wide even so has its widest
// columns wrapped; past that it is sliced, each column at most half the page, so that a slice has room
// beside the key columns.
Layout Fit(const ResultsSheet::Table& table, double width, QPaintDevice* dev) {
    if (std::optional<Layout> whole = FitInType(table, width, dev, false)) return *whole;
    if (std::optional<Layout> wrapped = FitInType(table, width, dev, true)) return *wrapped;
    Layout l = Measure(table, kLeastTablePoints, dev);
    for (double& w : l.widths) w = std::min(w, width / 2);
    return l;
}

// A row's cells laid out in the columns of a slice, and the height the row needs for its most wrapped
// cell.
struct RowLayout {
    std::vector<WrappedText> cells;
    double height = 0;
    double padding = 0;  // above and below the text
};

RowLayout LayOutRow(const std::vector<std::string>& row, const std::vector<std::size_t>& columns,
                    const Layout& l, const QFont& font, Qt::Alignment alignment, QPaintDevice* dev,
                    double padding) {
    RowLayout out;
    out.padding = padding;
    for (std::size_t c : columns) {
        const QString text = c < row.size() ? Q(row[c]) : QString();
        out.cells.emplace_back(text, font, l.widths[c] - 2 * l.padding, dev, alignment);
        out.height = std::max(out.height, out.cells.back().Height());
    }
    out.height += 2 * padding;
    return out;
}

// Draws the row from `at`, `height` high: less than it needs only for a row taller than a page, whose
// lines beyond the page's end are left out. The header's cells are centred in their height; a row's
// begin at its top, so that its other cells stand beside the first line of a wrapped one and are read
// with it.
void DrawRow(QPainter& p, const RowLayout& row, const std::vector<std::size_t>& columns, const Layout& l,
             QPointF at, double height, bool centred) {
    double x = at.x();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const double w = l.widths[columns[i]];
        const double top = centred ? (height - row.cells[i].Height()) / 2 : row.padding;
        row.cells[i].Draw(p, QPointF(x + l.padding, at.y() + top), w - 2 * l.padding, height - top);
        x += w;
    }
}

void DrawTable(QPainter& p, PageFlow& flow, const ResultsSheet::Table& table) {
    QPaintDevice* dev = p.device();
    const double width = flow.Area().width();
    const Layout l = Fit(table, width, dev);
    const auto slices = Slices(l, static_cast<std::size_t>(std::max(table.keyColumns, 0)), width);

    const QFontMetricsF fm(l.font, dev);
    // Above and below a row's text: a row of one line is 1.35 lines high.
    const double rowPadding = fm.height() * 0.35 / 2;
    for (std::size_t s = 0; s < slices.size(); ++s) {
        const std::vector<std::size_t>& columns = slices[s];
        const double tableWidth = Sum(l.widths, columns);
        const RowLayout header =
            LayOutRow(table.header, columns, l, l.bold, Qt::AlignHCenter, dev, rowPadding);
        // Rows grow with their wrapped cells, but none beyond what a page holds under the header.
        const double tallestRow = flow.PageRoom() - header.height;
        const auto rowHeight = [tallestRow](const RowLayout& row) {
            return std::min(row.height, tallestRow);
        };

        QString caption = Q(table.caption);
        if (slices.size() > 1) caption += QStringLiteral(" (часть %1 из %2)").arg(s + 1).arg(slices.size());
        const QFont captionFont = SheetFont(kTablePoints + 2, true);
        const double captionHeight = QFontMetricsF(captionFont, dev).height() * 1.5;
        // The caption and the header stay on the page of the first row.
        const double firstRow =
            table.rows.empty()
                ? fm.height() + 2 * rowPadding
                : rowHeight(LayOutRow(table.rows[0], columns, l, l.font, Qt::AlignLeft, dev, rowPadding));
        flow.Need(captionHeight + header.height + firstRow);
        p.setFont(captionFont);
        p.drawText(QRectF(flow.Area().left(), flow.Y(), width, captionHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, caption);
        flow.Advance(captionHeight);

        const auto drawHeader = [&] {
            const double x = flow.Area().left();
            p.setFont(l.bold);
            p.fillRect(QRectF(x, flow.Y(), tableWidth, header.height), QColor(225, 225, 225));
            DrawRow(p, header, columns, l, QPointF(x, flow.Y()), header.height, true);
            p.drawLine(QPointF(x, flow.Y() + header.height),
                       QPointF(x + tableWidth, flow.Y() + header.height));
            flow.Advance(header.height);
        };
        drawHeader();
        for (std::size_t r = 0; r < table.rows.size(); ++r) {
            const RowLayout row =
                LayOutRow(table.rows[r], columns, l, l.font, Qt::AlignLeft, dev, rowPadding);
            const double height = rowHeight(row);
            if (flow.Need(height)) drawHeader();
            const double x = flow.Area().left();
            if (r % 2 == 1) p.fillRect(QRectF(x, flow.Y(), tableWidth, height), QColor(245, 245, 245));
            p.setFont(l.font);
            DrawRow(p, row, columns, l, QPointF(x, flow.Y()), height, false);
            flow.Advance(height);
        }
        if (!table.note.empty() && s + 1 == slices.size()) {
            const QRectF need = fm.boundingRect(QRectF(0, 0, width, 1000), Qt::TextWordWrap, Q(table.note));
            flow.Need(need.height());
            p.setFont(l.font);
            p.drawText(QRectF(flow.Area().left(), flow.Y(), width, need.height()), Qt::TextWordWrap,
                       Q(table.note));
            flow.Advance(need.height());
        }
        flow.Advance(fm.height() + 2 * rowPadding);
    }
}

}  // namespace

bool PaintResultsSheet(const ResultsSheet& sheet, QPagedPaintDevice& device) {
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
    const WrappedText title(Q(sheet.title), titleFont, flow.Area().width(), &device, Qt::AlignLeft);
    title.Draw(p, QPointF(flow.Area().left(), flow.Y()), flow.Area().width(), title.Height());
    flow.Advance(title.Height() + tm.descent());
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
