#include "qt/Binder.h"

#include <QCheckBox>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTableView>

#include <optional>
#include <string>

#include "app/MainForm.h"
#include "qt/CellDelegate.h"
#include "qt/EditKeyFilter.h"
#include "qt/SideBySide.h"
#include "qt/Sight.h"
#include "qt/SpinArrows.h"
#include "qt/StringGridModel.h"
#include "qt/TabStrip.h"
#include "qt/Text.h"

namespace korvane::qt {

namespace {

// The page areas inside the tab strip, in the order of their tabs after the two the form fills itself.
constexpr int kFirstPageTab = 2;
const char* const kPageAreas[] = {"StatisticsPage", "InputPage", "RidersPage", "WebPage"};

template <class W>
W* WidgetFor(QWidget& root, const ui::Control& control) {
    auto* widget = root.findChild<QWidget*>(ToQt(control.Name()));
    auto* typed = qobject_cast<W*>(widget);
    if (!typed) {
        qWarning("korvane: no widget of the right kind for control %s", control.Name().c_str());
    }
    return typed;
}

// The sizes a label took for the texts it has shown in one font: a clock's hundredths show a hundred
// texts over and over. Bounded: a clock's seconds bring a new text every second.
class TextSizes {
  public:
    const QSize* Find(const QFont& font, const QString& text) {
        if (font != font_ || sizes_.size() >= kMost) {
            font_ = font;
            sizes_.clear();
        }
        const auto found = sizes_.constFind(text);
        return found == sizes_.cend() ? nullptr : &*found;
    }
    void Add(const QString& text, QSize size) { sizes_.insert(text, size); }
    // The caption the label was last made as large as (the designed size holds until the first): the same
    // caption again needs nothing converted, compared or laid out.
    bool SizedFor(const std::string& caption) const { return sized_ && *sized_ == caption; }
    void Sized(const std::string& caption) { sized_ = caption; }
    // Whether the hint is new since it was last seen; it is remembered as seen.
    bool NewHint(const std::string& hint) {
        if (hint_ && *hint_ == hint) return false;
        hint_ = hint;
        return true;
    }

  private:
    static constexpr qsizetype kMost = 512;
    QFont font_;
    QHash<QString, QSize> sizes_;
    std::optional<std::string> sized_;
    std::optional<std::string> hint_;
};

}  // namespace

Binder::Binder(MainForm& form, QWidget& root)
    : form_(form), root_(root), sight_(std::make_unique<Sight>(*root.window())) {
    for (ui::Control* control : form_.Controls()) Bind(*control);
}

Binder::~Binder() = default;

void Binder::Run(const std::function<void()>& action) {
    ui::EventLoop& loop = form_.Loop();
    loop.Dispatch(action);
    loop.ProcessMessages();
    emit ActionDone();
}

void Binder::Bind(ui::Control& control) {
    using K = ui::ControlKind;
    auto bind = [&]<class C, class W>(void (Binder::*method)(C&, W&)) {
        if (W* widget = WidgetFor<W>(root_, control)) (this->*method)(static_cast<C&>(control), *widget);
    };
    switch (control.Kind()) {
        case K::Label:
            return bind(&Binder::BindLabel);
        case K::Button:
            return bind(&Binder::BindButton);
        case K::Edit:
            return bind(&Binder::BindEdit);
        case K::UpDown:
            return bind(&Binder::BindUpDown);
        case K::TrackBar:
            return bind(&Binder::BindTrackBar);
        case K::CheckBox:
            return bind(&Binder::BindCheckBox);
        case K::RadioButton:
            return bind(&Binder::BindRadioButton);
        case K::ProgressBar:
            return bind(&Binder::BindProgressBar);
        case K::TabControl:
            return bind(&Binder::BindTabControl);
        case K::Memo:
            return bind(&Binder::BindMemo);
        case K::Panel:
            return bind(&Binder::BindPanel);
        case K::GroupBox:
            return bind(&Binder::BindGroupBox);
        case K::StringGrid:
            return bind(&Binder::BindStringGrid);
    }
}

void Binder::Watch(ui::Control& control, QWidget& widget, std::function<void()> show) {
    std::function<void()> full = [&control, &widget, show = std::move(show)] {
        const QSignalBlocker block(&widget);
        widget.setEnabled(control.Enabled());
        if (widget.isHidden() == control.Visible()) widget.setVisible(control.Visible());
        show();
    };
    std::weak_ptr<bool> alive = alive_;
    // While nobody sees the window a change only marks the widget to be shown anew once it is seen.
    control.Changed.Connect([alive, full, sight = sight_.get(), key = &control] {
        if (alive.lock()) sight->WhenSeen(key, full);
    });
    full();
}

void Binder::BindLabel(ui::Label& label, QLabel& widget) {
    const bool anchorRight = widget.property("anchorRight").toBool();
    const int right = widget.geometry().right();
    auto sizes = std::make_shared<TextSizes>();
    Watch(label, widget, [&label, &widget, anchorRight, right, sizes] {
        // The clocks set every caption 64 times a second and only the hundredths change: a caption as
        // shown already costs no layout and no repaint.
        // Only the binder writes a bound label's text and hint, so what it last wrote is what shows.
        if (sizes->NewHint(label.Hint())) {
            const QString hint = ToQt(label.Hint());
            if (widget.toolTip() != hint) widget.setToolTip(hint);
        }
        if (sizes->SizedFor(label.Caption())) return;
        const QString text = ToQt(label.Caption());
        widget.setText(text);
        // A label is as large as its text, growing to the right, or to the left when anchored there. Its
        // size is measured once per text and font.
        // The size is held fixed: a new text of the same size then asks the frame around for no layout.
        if (const QSize* known = sizes->Find(widget.font(), text)) {
            HoldSize(widget, *known);
        } else {
            LetSize(widget);
            widget.adjustSize();
            sizes->Add(text, widget.size());
            HoldSize(widget, widget.size());
        }
        sizes->Sized(label.Caption());
        if (anchorRight) widget.move(right + 1 - widget.width(), widget.y());
    });
}

void Binder::BindButton(ui::Button& button, QPushButton& widget) {
    Watch(button, widget, [&button, &widget] { widget.setText(ToQt(button.Caption())); });
    connect(&widget, &QPushButton::clicked, this, [this, &button] { Run([&button] { button.Click(); }); });
}

void Binder::BindEdit(ui::Edit& edit, QLineEdit& widget) {
    Watch(edit, widget, [&edit, &widget] {
        // Only a real change is written: rewriting the same text would move the cursor.
        const QString text = ToQt(edit.Text());
        if (widget.text() != text) widget.setText(text);
    });
    connect(&widget, &QLineEdit::textEdited, this, [this, &edit](const QString& text) {
        const std::string typed = ToCore(text);
        Run([&edit, &typed] { edit.SetText(typed); });
    });

    ui::UpDown* partner = nullptr;
    for (ui::Control* control : form_.Controls()) {
        if (control->Kind() != ui::ControlKind::UpDown) continue;
        auto* upDown = static_cast<ui::UpDown*>(control);
        if (&upDown->Associate() == &edit) partner = upDown;
    }
    EditKeyFilter::Stepper step;
    if (partner) {
        step = [this, partner](int direction) {
            Run([partner, direction] { direction > 0 ? partner->StepUp() : partner->StepDown(); });
        };
    }
    new EditKeyFilter(
        widget,
        [this, &edit](char key) {
            char taken = 0;  // a handler that fails drops the key
            Run([&] { taken = edit.FilterKey(key); });
            return taken;
        },
        std::move(step));
}

void Binder::BindUpDown(ui::UpDown& upDown, SpinArrows& widget) {
    Watch(upDown, widget, [] {});
    connect(&widget, &SpinArrows::Up, this, [this, &upDown] { Run([&upDown] { upDown.StepUp(); }); });
    connect(&widget, &SpinArrows::Down, this, [this, &upDown] { Run([&upDown] { upDown.StepDown(); }); });
}

void Binder::BindTrackBar(ui::TrackBar& trackBar, QSlider& widget) {
    Watch(trackBar, widget, [&trackBar, &widget] {
        widget.setRange(trackBar.Min(), trackBar.Max());
        widget.setValue(trackBar.Position());
    });
    connect(&widget, &QSlider::valueChanged, this, [this, &trackBar](int position) {
        Run([&trackBar, position] { trackBar.SetPosition(position); });
    });
}

void Binder::BindCheckBox(ui::CheckBox& checkBox, QCheckBox& widget) {
    auto show = [&checkBox, &widget] {
        const QSignalBlocker block(&widget);
        widget.setText(ToQt(checkBox.Caption()));
        widget.setChecked(checkBox.Checked());
    };
    Watch(checkBox, widget, show);
    connect(&widget, &QCheckBox::clicked, this, [this, &checkBox, show] {
        Run([&checkBox] { checkBox.UserClick(); });
        // The box has already toggled itself; the control decides what it shows.
        show();
    });
}

void Binder::BindRadioButton(ui::RadioButton& radio, QRadioButton& widget) {
    // A lamp: the program lights it, the user cannot.
    widget.setAutoExclusive(false);
    widget.setFocusPolicy(Qt::NoFocus);
    widget.setAttribute(Qt::WA_TransparentForMouseEvents);
    auto show = [&radio, &widget] {
        const QSignalBlocker block(&widget);
        widget.setText(ToQt(radio.Caption()));
        widget.setChecked(radio.Checked());
    };
    Watch(radio, widget, show);
    // Should a click get through all the same, the lamp goes back to what the program lit.
    connect(&widget, &QRadioButton::clicked, this, show);
}

void Binder::BindProgressBar(ui::ProgressBar& bar, QProgressBar& widget) {
    Watch(bar, widget, [&bar, &widget] {
        widget.setRange(bar.Min(), bar.Max());
        widget.setValue(bar.Position());
    });
}

QWidget* Binder::PageArea(const QString& name) const {
    for (QWidget* area : pageAreas_) {
        if (area && area->objectName() == name) return area;
    }
    return nullptr;
}

void Binder::BindTabControl(ui::TabControl& tabs, TabStrip& widget) {
    {
        const QSignalBlocker block(&widget);
        while (widget.count() > 0) widget.removeTab(0);
        for (const std::string& tab : tabs.Tabs()) widget.addTab(ToQt(tab));
    }
    pageAreas_.clear();
    for (const char* name : kPageAreas)
        pageAreas_.push_back(
            widget.findChild<QWidget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly));
    auto show = [this, &tabs, &widget] {
        const QSignalBlocker block(&widget);
        widget.setCurrentIndex(tabs.TabIndex());
        for (std::size_t i = 0; i < pageAreas_.size(); ++i) {
            if (pageAreas_[i])
                pageAreas_[i]->setVisible(tabs.TabIndex() == kFirstPageTab + static_cast<int>(i));
        }
    };
    Watch(tabs, widget, show);
    connect(&widget, &QTabBar::currentChanged, this, [this, &tabs, show](int index) {
        Run([&tabs, index] { tabs.SelectTab(index); });
        show();
    });
}

void Binder::BindMemo(ui::Memo& memo, QPlainTextEdit& widget) {
    Watch(memo, widget, [&memo, &widget] {
        const QString text = ToQt(memo.Text());
        if (widget.toPlainText() != text) widget.setPlainText(text);
    });
    connect(&widget, &QPlainTextEdit::textChanged, this, [this, &memo, &widget] {
        const std::string text = ToCore(widget.toPlainText());
        Run([&memo, &text] { memo.SetText(text); });
    });
}

void Binder::BindPanel(ui::Panel& panel, QFrame& widget) {
    Watch(panel, widget, [] {});
}

void Binder::BindGroupBox(ui::GroupBox& box, QGroupBox& widget) {
    Watch(box, widget, [&box, &widget] { widget.setTitle(ToQt(box.Caption())); });
}

void Binder::BindStringGrid(ui::StringGrid& grid, QTableView& widget) {
    QHeaderView* header = widget.horizontalHeader();
    QHeaderView* rows = widget.verticalHeader();
    // The designed sizes are those of a cell; the view draws the grid line inside each section.
    const int line = widget.showGrid() ? 1 : 0;
    header->setDefaultSectionSize(header->defaultSectionSize() + line);
    rows->setMinimumSectionSize(0);
    rows->setDefaultSectionSize(rows->defaultSectionSize() + line);
    header->setSectionResizeMode(QHeaderView::Fixed);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionsClickable(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Grid row 0 is the header: as high as any other row.
    header->setFixedHeight(rows->defaultSectionSize());
    widget.setWordWrap(false);
    widget.setTabKeyNavigation(false);
    widget.setItemDelegate(new CellDelegate(&widget));
    QPointer<Binder> binder(this);
    widget.setModel(new StringGridModel(
        grid,
        [binder](const std::function<void()>& action) {
            if (binder) binder->Run(action);
        },
        &widget));
    Watch(grid, widget, [] {});
}

}  // namespace korvane::qt
