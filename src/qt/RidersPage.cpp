/*
 * Puts the form's event name and start list on screen and carries the operator's changes back.
 * Adding, removing, importing and cell edits follow one path: a whole list is prepared apart from
 * the form, usually by changing a copy of the form's own, Keep offers it to the form, and Reload
 * then redraws the table from what the form holds. The table is therefore a view, and text typed
 * into it lasts only if the form took it. Because filling the table raises the same signal as
 * typing, Reload and CellEdited share the reloading_ flag to tell the two apart.
 */
#include "qt/RidersPage.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>
#include <set>

#include "app/RidersPageForm.h"
#include "qt/Text.h"
#include "results/StartListText.h"
#include "store/Settings.h"

namespace korvane {

namespace {

// CellEdited casts a column index straight to StartList::Field, so the header labels and the
// fields array in Reload must keep the order of that enum.
constexpr int kColumns = 3;

}  // namespace

RidersPage::RidersPage(RidersPageForm& form, QWidget* parent)
    : QWidget(parent),
      form_(form),
      eventName_(new QLineEdit),
      table_(new QTableWidget(0, kColumns)),
      addButton_(new QPushButton(QStringLiteral("Добавить"))),
      removeButton_(new QPushButton(QStringLiteral("Удалить"))),
      importButton_(new QPushButton(QStringLiteral("Импорт…"))),
      exportButton_(new QPushButton(QStringLiteral("Экспорт…"))) {
    eventName_->setObjectName("RidersEventName");
    eventName_->setMaxLength(static_cast<int>(kMaxEventName));
    eventName_->setPlaceholderText(QStringLiteral("для заголовка листа результатов"));
    // Filled before the signal is connected, so that showing the form's name does not write it
    // back to the form.
    eventName_->setText(qt::ToQt(form_.EventName()));
    // Taken at every change: the window may close with the field still being edited.
    connect(eventName_, &QLineEdit::textChanged, this,
            [this](const QString& text) { form_.SetEventName(qt::ToCore(text)); });

    table_->setObjectName("RidersTable");
    exportButton_->setObjectName("RidersExportButton");
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Номер"), QStringLiteral("Имя"), QStringLiteral("Класс/команда")});
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setAlternatingRowColors(true);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 3);
    // cellChanged comes for text set by code as well as by typing; CellEdited sorts them out by
    // reloading_.
    connect(table_, &QTableWidget::cellChanged, this, &RidersPage::CellEdited);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(new QLabel(QStringLiteral("Соревнование:")));
    top->addWidget(eventName_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    for (QPushButton* b : {addButton_, removeButton_, importButton_, exportButton_}) {
        // In a dialog, Enter pressed in a field would otherwise click one of these buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    connect(addButton_, &QPushButton::clicked, this, &RidersPage::AddRider);
    connect(removeButton_, &QPushButton::clicked, this, &RidersPage::RemoveSelected);
    connect(importButton_, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, QStringLiteral("Загрузить список участников"), QString(),
            QStringLiteral("Списки участников (*.csv *.txt *.tsv);;Все файлы (*)"));
        // The path is empty when the dialog was cancelled.
        if (!path.isEmpty()) ImportFile(path);
    });
    connect(exportButton_, &QPushButton::clicked, this, [this] { form_.SaveStartListThroughDialog(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addLayout(top);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);

    startListChanged_ = form_.StartListChanged().ConnectScoped([this] { Reload(); });
    // A restored ride brings back its event's name.
    settingsRestored_ = form_.SettingsRestored().ConnectScoped([this] {
        // An equal text is left alone: setText would move the cursor to the end and drop the
        // selection and undo history.
        if (qt::ToCore(eventName_->text()) == form_.EventName()) return;
        // Without the block, textChanged would send the name just read from the form back to it.
        const QSignalBlocker block(eventName_);
        eventName_->setText(qt::ToQt(form_.EventName()));
    });
    Reload();
}

void RidersPage::Reload() {
    // Each setText below raises cellChanged, which CellEdited would otherwise take for an edit by
    // the operator.
    reloading_ = true;
    const auto& riders = form_.Riders().Riders();
    // Surplus rows go from the bottom together with their items; added rows start without items,
    // hence the null check below.
    table_->setRowCount(static_cast<int>(riders.size()));
    for (int row = 0; row < table_->rowCount(); ++row) {
        const StartList::Rider& r = riders[static_cast<std::size_t>(row)];
        const std::string* fields[kColumns] = {&r.number, &r.name, &r.team};
        for (int col = 0; col < kColumns; ++col) {
            // Items are reused by position, so a selection stays on its row even when another
            // rider now stands there.
            auto* item = table_->item(row, col);
            if (!item) {
                item = new QTableWidgetItem;
                table_->setItem(row, col, item);
            }
            item->setText(qt::ToQt(*fields[col]));
        }
    }
    table_->resizeColumnToContents(0);
    reloading_ = false;
}

// Offers a complete list to the form. A refusal arrives as an exception and is shown here, so
// callers learn of it only by looking at the form's list afterwards.
void RidersPage::Keep(StartList list) {
    try {
        form_.SetStartList(std::move(list));
    } catch (const std::exception& e) {
        form_.ShowError(e.what());
    }
    // What the form holds, whether it took the change or not.
    Reload();
}

// Tries the edit on a copy of the form's list. When Edit returns a problem, the copy is dropped
// and Reload puts the old text back in the cell; otherwise the copy goes on to Keep.
void RidersPage::CellEdited(int row, int column) {
    if (reloading_ || row < 0 || column < 0 || column >= kColumns) return;
    StartList list = form_.Riders();
    const auto field = static_cast<StartList::Field>(column);
    if (const auto problem = list.Edit(static_cast<std::size_t>(row), field,
                                       qt::ToCore(table_->item(row, column)->text()), kMaxRiderNumber)) {
        form_.ShowError("Участник не изменён: " + *problem + ".");
        Reload();
        return;
    }
    // Deferred: the edit that raised this is still under way in the table.
    QMetaObject::invokeMethod(
        this, [this, list = std::move(list)]() mutable { Keep(std::move(list)); }, Qt::QueuedConnection);
}

void RidersPage::AddRider() {
    StartList list = form_.Riders();
    const std::string number = list.NextNumber();
    list.Set({number, "", ""});
    // Keep reloads the table before it returns, so the search below already sees the new row. It
    // goes by number because the row's place depends on the list's order; if the form refused the
    // list, nothing matches and the current cell stays.
    Keep(std::move(list));
    // The new row, its name ready to type.
    for (int row = 0; row < table_->rowCount(); ++row) {
        if (table_->item(row, 0)->text() == qt::ToQt(number)) {
            table_->setCurrentCell(row, 1);
            break;
        }
    }
}

void RidersPage::RemoveSelected() {
    // The selection lists cells, not rows: two full rows give six indexes, which the set folds
    // into two.
    std::set<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedIndexes()) rows.insert(index.row());
    if (rows.empty()) return;
    StartList list = form_.Riders();
    // Removing by number rather than by index means that one removal does not shift the next. The
    // table still shows the old list here, since it is reloaded only in Keep.
    for (int row : rows) list.Remove(qt::ToCore(table_->item(row, 0)->text()));
    Keep(std::move(list));
}

bool RidersPage::ImportFile(const QString& path) {
    const StartListImport read = ReadStartListFile(qt::ToCore(path));
    // An import is a list, not an empty file that happens to exist.
    if (!read.list || read.list->Empty()) {
        // Either the file gave no list and the reader says why, or it gave one without riders,
        // which needs a text of its own.
        const std::string why =
            read.list ? "«" + qt::ToCore(path) + "»: в файле нет ни одного участника с номером" : read.error;
        form_.ShowError("Список участников не загружен: " + why + ".");
        return false;
    }
    const StartList before = form_.Riders();
    // The imported list takes the place of the whole old one; the two are not merged.
    Keep(*read.list);
    // Keep returns nothing, so a refusal is recognised by the form's list being unchanged.
    // Importing a list equal to the current one also changes nothing, yet counts as a success.
    if (form_.Riders() == before && !(before == *read.list)) return false;
    std::string text = "Загружено участников: " + std::to_string(read.list->Size()) + ".";
    for (const std::string& note : read.notes) text += "\n" + note;
    form_.ShowMessage(text);
    return true;
}

}  // namespace korvane
