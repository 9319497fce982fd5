#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "ui/Dialogs.h"

namespace korvane::qt {

// Message boxes and the save-file dialog as Qt shows them, over the main window once there is one.
class QtDialogs : public ui::Dialogs {
  public:
    void SetParent(QWidget* parent) { parent_ = parent; }

    void ShowMessage(const std::string& title, const std::string& text) override;
    void ShowError(const std::string& title, const std::string& text) override;
    bool AskYesNo(const std::string& title, const std::string& text) override;
    std::size_t AskChoice(const std::string& title, const std::string& text,
                          const std::vector<std::string>& answers) override;
    std::optional<std::string> AskSaveFileName(const ui::SaveDialog& dialog) override;

    // "name|pattern|name|pattern..." as Qt's file dialog takes it: "name (*.ext)" per entry, a pattern
    // that starts with a dot standing for every file with that extension.
    static QStringList NameFilters(const std::string& filter);

  private:
    QPointer<QWidget> parent_;
};

}  // namespace korvane::qt
