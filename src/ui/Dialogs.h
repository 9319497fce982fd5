#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace korvane::ui {

class SaveDialog;

// What the form asks of the desktop: message boxes and the save-file dialog. The Qt layer shows real
// ones; tests and the replay command answer them.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // A plain box: no icon, the title, the text and an OK button.
    virtual void ShowMessage(const std::string& title, const std::string& text) = 0;
    // The error box: an error icon and an OK button.
    virtual void ShowError(const std::string& title, const std::string& text) = 0;
    // A question with Yes and No, Yes the button Enter presses; true for Yes.
    virtual bool AskYesNo(const std::string& title, const std::string& text) = 0;
    // The same question with No the button Enter presses: for a Yes that throws work away, which a
    // stray Enter must not give. Where no box of its own is shown, it is asked as AskYesNo.
    virtual bool AskYesNoDefaultNo(const std::string& title, const std::string& text) {
        return AskYesNo(title, text);
    }
    // A question with the given answers (at least two), the last of them the refusal, which closing the
    // box gives too; the index of the answer chosen. Where no box of its own is shown, it is asked as
    // Yes or No: Yes the first answer, No the last.
    virtual std::size_t AskChoice(const std::string& title, const std::string& text,
                                  const std::vector<std::string>& answers) {
        return AskYesNo(title, text) ? 0 : answers.size() - 1;
    }
    // The save dialog with its settings; the chosen name, or nothing when cancelled.
    virtual std::optional<std::string> AskSaveFileName(const SaveDialog& dialog) = 0;
};

}  // namespace korvane::ui
