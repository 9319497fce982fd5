#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ui/Dialogs.h"
#include "ui/SaveDialog.h"

namespace korvane::replay {

// The form's dialogs without a desktop: every box is written to the diagnostics stream, and the save
// dialog answers with the name the command line gave.
class ReplayDialogs : public ui::Dialogs {
  public:
    explicit ReplayDialogs(std::ostream& err) : err_(err) {}

    void ShowMessage(const std::string&, const std::string& text) override { Print(text); }
    void ShowError(const std::string&, const std::string& text) override {
        ++errors_;
        Print(text);
    }
    // Nothing is asked of an operator who is not there.
    bool AskYesNo(const std::string&, const std::string& text) override {
        Print(text);
        return false;
    }
    std::size_t AskChoice(const std::string&, const std::string& text,
                          const std::vector<std::string>& answers) override {
        Print(text);
        return answers.size() - 1;
    }
    std::optional<std::string> AskSaveFileName(const ui::SaveDialog&) override {
        ++saveAsked_;
        return saveAnswer_;
    }

    // The name the next save dialog answers with.
    void AnswerSaveWith(std::string name) { saveAnswer_ = std::move(name); }
    int Errors() const { return errors_; }
    int SaveDialogsShown() const { return saveAsked_; }

  private:
    void Print(const std::string& text) { err_ << "korvane-replay: " << text << "\n"; }

    std::ostream& err_;
    std::optional<std::string> saveAnswer_;
    int errors_ = 0;
    int saveAsked_ = 0;
};

}  // namespace korvane::replay
