/*
 * Runs modal message boxes and the save-file dialog and turns what the user did into plain return
 * values, with texts converted by ToQt on the way in and ToCore on the way out. Messages and
 * yes/no questions go through two shared helpers; the choice among several answers and the save
 * dialog build their own windows. Each dialog blocks its caller in exec() until it is closed. The
 * save dialog relies on two static functions, one for its filters and one that decides whose
 * dialog is shown.
 */
#include "qt/QtDialogs.h"

#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <vector>

#include "qt/Text.h"
#include "ui/SaveDialog.h"

namespace korvane::qt {

namespace {

void ShowBox(QWidget* parent, QMessageBox::Icon icon, const std::string& title, const std::string& text) {
    QMessageBox box(icon, ToQt(title), ToQt(text), QMessageBox::Ok, parent);
    // Left to itself Qt guesses the format, and a text that looks like markup would lose its tags.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Escape and closing the box answer No whichever button Enter presses.
bool AskYesOrNo(QWidget* parent, const std::string& title, const std::string& text, bool yesByDefault) {
    QMessageBox box(QMessageBox::Question, ToQt(title), ToQt(text), QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    // With buttons added by role, the answer is read from clickedButton(), not from what exec()
    // returns.
    QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    box.setDefaultButton(yesByDefault ? yes : no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

}  // namespace

void QtDialogs::ShowMessage(const std::string& title, const std::string& text) {
    ShowBox(parent_, QMessageBox::NoIcon, title, text);
}

void QtDialogs::ShowError(const std::string& title, const std::string& text) {
    ShowBox(parent_, QMessageBox::Critical, title, text);
}

bool QtDialogs::AskYesNo(const std::string& title, const std::string& text) {
    return AskYesOrNo(parent_, title, text, true);
}

bool QtDialogs::AskYesNoDefaultNo(const std::string& title, const std::string& text) {
    return AskYesOrNo(parent_, title, text, false);
}

// Returns an index into `answers`, which must not be empty: front() and back() are taken
// unchecked. Escape gives the last answer.
std::size_t QtDialogs::AskChoice(const std::string& title, const std::string& text,
                                 const std::vector<std::string>& answers) {
    QMessageBox box(QMessageBox::Question, ToQt(title), ToQt(text), QMessageBox::NoButton, parent_);
    box.setTextFormat(Qt::PlainText);
    std::vector<QPushButton*> buttons;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        // Three answers get Accept, Action and Reject; a single one gets Accept, and is both
        // default and escape button.
        const auto role = i == 0                    ? QMessageBox::AcceptRole
                          : i + 1 == answers.size() ? QMessageBox::RejectRole
                                                    : QMessageBox::ActionRole;
        buttons.push_back(box.addButton(ToQt(answers[i]), role));
    }
    box.setDefaultButton(buttons.front());
    box.setEscapeButton(buttons.back());
    box.exec();
    const auto chosen = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    return chosen == buttons.end() ? answers.size() - 1 : static_cast<std::size_t>(chosen - buttons.begin());
}

std::optional<std::string> QtDialogs::AskSaveFileName(const ui::SaveDialog& dialog) {
    QFileDialog files(parent_, ToQt(dialog.Title()));
    // An existing file's name is returned without a question, so overwriting is the caller's to
    // settle.
    QFileDialog::Options options = QFileDialog::DontConfirmOverwrite;
    if (!MayUseDesktopDialog(desktopLanguages_)) options |= QFileDialog::DontUseNativeDialog;
    // Options go first: Qt wants the choice of a native dialog made before other properties are
    // set.
    files.setOptions(options);
    files.setAcceptMode(QFileDialog::AcceptSave);
    files.setFileMode(QFileDialog::AnyFile);
    files.setSizeGripEnabled(true);
    const QStringList filters = NameFilters(dialog.Filter());
    files.setNameFilters(filters);
    // The index counts from 1; one beyond the list selects its first entry.
    const int index = dialog.FilterIndex() - 1;
    if (!filters.isEmpty())
        files.selectNameFilter(filters.value(index >= 0 && index < filters.size() ? index : 0));
    files.selectFile(ToQt(dialog.FileName()));
    if (files.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = files.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return ToCore(chosen.first());
}

// Only the first language counts: "ru", "en" passes, "en", "ru" does not.
bool QtDialogs::MayUseDesktopDialog(const QStringList& desktopLanguages) {
    return !desktopLanguages.isEmpty() && QLocale(desktopLanguages.first()).language() == QLocale::Russian;
}

// "Text|.txt;*.csv|All|*" gives "Text (*.txt *.csv)" and "All (*)". A last name without a pattern
// is dropped, so an empty filter gives an empty list.
QStringList QtDialogs::NameFilters(const std::string& filter) {
    const QStringList parts = ToQt(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (QString pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            pattern = pattern.trimmed();
            if (pattern.startsWith(QLatin1Char('.'))) pattern.prepend(QLatin1Char('*'));
            patterns << pattern;
        }
        // One arg() call fills both places, so a "%2" within a name stays as it is.
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(QLatin1Char(' ')));
    }
    return filters;
}

}  // namespace korvane::qt
