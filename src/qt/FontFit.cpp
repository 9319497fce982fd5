#include "qt/FontFit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace korvane::qt {

QString ChooseCyrillicFamily(const QString& desktop, bool desktopHasCyrillic,
                             const QStringList& cyrillicFamilies) {
    if (desktopHasCyrillic) return desktop;
    // The fonts the window was laid out for first, then the defaults of the common desktops.
    static const char* const preferred[] = {"DejaVu Sans", "Noto Sans", "Liberation Sans", "Cantarell",
                                            "Ubuntu",      "Open Sans", "PT Sans",         "Droid Sans",
                                            "FreeSans",    "Arial"};
    // fontconfig names a family found from two foundries "Family [Foundry]".
    auto baseName = [](const QString& family) { return family.section(QLatin1String(" ["), 0, 0); };
    for (const char* name : preferred) {
        for (const QString& family : cyrillicFamilies) {
            if (baseName(family).compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return family;
        }
    }
    QStringList sorted = cyrillicFamilies;
    sorted.sort(Qt::CaseInsensitive);
    // A plain sans face before serif, monospaced or symbol ones, which suit captions worse.
    for (const QString& family : sorted) {
        const bool plainSans = family.contains(QLatin1String("Sans"), Qt::CaseInsensitive) &&
                               !family.contains(QLatin1String("Mono"), Qt::CaseInsensitive);
        if (plainSans) return family;
    }
    return sorted.isEmpty() ? desktop : sorted.first();
}

namespace {

bool DesktopHasCyrillic() {
    const QFontMetrics metrics(QApplication::font());
    bool hasCyrillic = true;
    for (char32_t letter : {U'Ж', U'ы', U'Ё'}) {
        if (!metrics.inFontUcs4(letter)) hasCyrillic = false;
    }
    return hasCyrillic;
}

QString CyrillicFamily() {
    return ChooseCyrillicFamily(QFontInfo(QApplication::font()).family(), DesktopHasCyrillic(),
                                QFontDatabase::families(QFontDatabase::Cyrillic));
}

// A caption that must fit, and the widget to widen when it may grow into free room.
struct Caption {
    QString text;
    int room = 0;
    int extra = 0;  // what the widget needs beside its text
    QWidget* grow = nullptr;
};

// Space from the widget's left edge to the nearest sibling that starts to its right and shares its rows
// (a few rows in common where boxes merely touch do not count), or to its parent's inner edge.
int RoomToTheRight(const QWidget& widget) {
    const QWidget* parent = widget.parentWidget();
    const QRect own = widget.geometry();
    int right = parent->width() - 2;
    for (const QObject* object : parent->children()) {
        const auto* sibling = qobject_cast<const QWidget*>(object);
        if (!sibling || sibling == &widget || sibling->isWindow()) continue;
        const QRect other = sibling->geometry();
        const int shared = std::min(other.bottom(), own.bottom()) - std::max(other.top(), own.top()) + 1;
        const bool sharesRows = shared > 2;
        if (sharesRows && other.left() > own.left()) right = std::min(right, other.left());
    }
    return right - own.left();
}

int IndicatorRoom(const QAbstractButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    const bool radio = qobject_cast<const QRadioButton*>(&button) != nullptr;
    const QRect contents = button.style()->subElementRect(
        radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &option, &button);
    return button.width() - contents.width();
}

std::optional<Caption> CaptionOf(QWidget& widget) {
    if (auto* label = qobject_cast<QLabel*>(&widget)) {
        if (label->property("anchorRight").toBool() || label->text().isEmpty()) return std::nullopt;
        return Caption{label->text(), RoomToTheRight(*label)};
    }
    if (auto* button = qobject_cast<QPushButton*>(&widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        const QRect face = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        // The face holds the frame's line on each side too, which the text must not touch.
        const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
        return Caption{button->text(), face.width() - 2 * frame};
    }
    if (qobject_cast<QCheckBox*>(&widget) || qobject_cast<QRadioButton*>(&widget)) {
        auto& button = static_cast<QAbstractButton&>(widget);
        const int indicator = IndicatorRoom(button);
        return Caption{button.text(), RoomToTheRight(button) - indicator, indicator, &button};
    }
    if (auto* table = qobject_cast<QTableView*>(&widget)) {
        // The widest text a cell is meant for, within the column as designed and the item's margins. The
        // cell elides a text whose width, fractions included, passes its room; the width measured here is
        // rounded, so a pixel is kept for the fraction.
        const QString text = table->property("fitText").toString();
        if (text.isEmpty()) return std::nullopt;
        const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
        return Caption{text, table->horizontalHeader()->defaultSectionSize() - 2 * margin - 1};
    }
    if (auto* box = qobject_cast<QGroupBox*>(&widget)) {
        if (box->title().isEmpty()) return std::nullopt;
        // The title stands indented from both corners of the frame.
        return Caption{box->title(), box->width() - 16};
    }
    return std::nullopt;
}

struct FontGroup {
    QFont font;
    int designedPixels = 0;
    std::vector<QWidget*> widgets;  // those that set this font themselves
    std::vector<Caption> captions;
};

int DesignedPixels(const QFont& font) {
    return static_cast<int>(std::lround(font.pointSizeF() * 96.0 / 72.0));
}

int FitPixels(FontGroup& group) {
    const int smallest = std::max(6, group.designedPixels * 2 / 3);
    QFont font = group.font;
    for (int pixels = group.designedPixels; pixels > smallest; --pixels) {
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        bool fits = true;
        for (const Caption& caption : group.captions) {
            if (metrics.horizontalAdvance(caption.text) > caption.room) fits = false;
        }
        if (fits) return pixels;
    }
    return smallest;
}

}  // namespace

QString MissingCyrillicNotice() {
    if (DesktopHasCyrillic() || !QFontDatabase::families(QFontDatabase::Cyrillic).isEmpty()) return {};
    return QStringLiteral(
        "Нет шрифта с русскими буквами, и надписи окна не читаются: установите пакет "
        "fonts-dejavu-core (sudo apt install fonts-dejavu-core) и запустите программу снова.");
}

void FitFonts(QWidget& window) {
    const QString family = CyrillicFamily();
    // Groups by the font as designed: point size, weight, and whether the control sets it itself.
    std::map<std::tuple<int, bool, bool>, FontGroup> groups;
    auto groupOf = [&](const QFont& font, bool own) -> FontGroup& {
        FontGroup& group = groups[{font.pointSize(), font.bold(), own}];
        if (group.designedPixels == 0) {
            group.font = font;
            group.font.setFamily(family);
            group.designedPixels = DesignedPixels(font);
        }
        return group;
    };
    FontGroup& windowGroup = groupOf(window.font(), false);
    const QList<QWidget*> widgets = window.findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        FontGroup& group =
            widget->testAttribute(Qt::WA_SetFont) ? groupOf(widget->font(), true) : windowGroup;
        if (&group != &windowGroup) group.widgets.push_back(widget);
    }
    // Captions are measured with the family they will be drawn in, before any size changes.
    for (QWidget* widget : widgets) {
        if (auto caption = CaptionOf(*widget)) {
            FontGroup& group =
                widget->testAttribute(Qt::WA_SetFont) ? groupOf(widget->font(), true) : windowGroup;
            group.captions.push_back(*caption);
        }
    }

    QFont windowFont = windowGroup.font;
    windowFont.setPixelSize(FitPixels(windowGroup));
    window.setFont(windowFont);
    for (auto& [key, group] : groups) {
        if (&group == &windowGroup) continue;
        const int pixels = FitPixels(group);
        for (QWidget* widget : group.widgets) {
            QFont font = widget->font();
            font.setFamily(family);
            font.setPixelSize(pixels);
            widget->setFont(font);
        }
    }
    for (auto& [key, group] : groups) {
        for (const Caption& caption : group.captions) {
            if (!caption.grow) continue;
            const int needed =
                QFontMetrics(caption.grow->font()).horizontalAdvance(caption.text) + caption.extra;
            if (needed > caption.grow->width()) caption.grow->resize(needed, caption.grow->height());
        }
    }
}

}  // namespace korvane::qt
