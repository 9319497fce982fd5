#pragma once

#include <QLocale>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <utility>

#include "ui/Dialogs.h"

namespace korvane::qt {

// Message boxes and the save-file dialog as Qt shows them, over the main window once there is one.
class QtDialogs : public ui::Dialogs {
  public:
    // `desktopLanguages`: the languages the desktop's own dialogs speak, most preferred first.
    explicit QtDialogs(QStringList desktopLanguages = QLocale::system().uiLanguages())
        : desktopLanguages_(std::move(desktopLanguages)) {}

    void SetParent(QWidget* parent) { parent_ = parent; }

    void ShowMessage(const std::string& title, const std::string& text) override;
    void ShowError(const std::string& title, const std::string& text) override;
    bool AskYesNo(const std::string& title, const std::string& text) override;
    bool AskYesNoDefaultNo(const std::string& title, const std::string& text) override;
    std::size_t AskChoice(const std::string& title, const std::string& text,
                          const std::vector<std::string>& answers) override;
    std::optional<std::string> AskSaveFileName(const ui::SaveDialog& dialog) override;

    // "name|pattern|name|pattern..." as Qt's file dialog takes it: "name (*.ext)" per entry, a pattern
    // that starts with a dot standing for every file with that extension.
    static QStringList NameFilters(const std::string& filter);

    // Whether the save dialog may be the desktop's own (native or through the desktop portal, where
    // the platform has one; Qt's own otherwise). The desktop's dialog speaks the desktop's language,
    // Qt's speaks Russian through Qt's translations, so the desktop's is taken only when that language
    // is Russian: the window speaks one language.
    static bool MayUseDesktopDialog(const QStringList& desktopLanguages);

  private:
    QPointer<QWidget> parent_;
    QStringList desktopLanguages_;
};

}  // namespace korvane::qt
