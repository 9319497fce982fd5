#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "ui/Dialogs.h"
#include "ui/SaveDialog.h"

namespace korvane::test {

// Answers the form's dialogs from a script and records every box shown.
class FakeDialogs : public ui::Dialogs {
  public:
    struct Box {
        std::string kind;  // "message", "error" or "question"
        std::string title;
        std::string text;
        // For a question: whether Enter would have answered No.
        bool noByDefault = false;
    };

    void ShowMessage(const std::string& title, const std::string& text) override {
        boxes.push_back({"message", title, text, false});
    }
    void ShowError(const std::string& title, const std::string& text) override {
        boxes.push_back({"error", title, text, false});
    }
    bool AskYesNo(const std::string& title, const std::string& text) override {
        boxes.push_back({"question", title, text, askingNoByDefault_});
        return answerYes;
    }
    // Asked through AskYesNo, so that a test's own AskYesNo still sees every Yes-or-No question.
    bool AskYesNoDefaultNo(const std::string& title, const std::string& text) override {
        askingNoByDefault_ = true;
        const bool yes = AskYesNo(title, text);
        askingNoByDefault_ = false;
        return yes;
    }
    // Answers with `answerChoice`, or as the Yes or No of answerYes when it is not set.
    std::size_t AskChoice(const std::string& title, const std::string& text,
                          const std::vector<std::string>& answers) override {
        boxes.push_back({"question", title, text, false});
        shownAnswers.push_back(answers);
        if (answerChoice) return *answerChoice;
        return answerYes ? 0 : answers.size() - 1;
    }
    std::optional<std::string> AskSaveFileName(const ui::SaveDialog& dialog) override {
        shownSaveDialogs.push_back(dialog.Name() + "|" + dialog.Title() + "|" + dialog.FileName());
        if (saveAnswers.empty()) return std::nullopt;
        auto answer = saveAnswers.front();
        saveAnswers.pop_front();
        return answer;
    }

    std::vector<Box> boxes;
    std::vector<std::string> shownSaveDialogs;
    std::deque<std::optional<std::string>> saveAnswers;
    bool answerYes = false;
    std::optional<std::size_t> answerChoice;
    // The answers offered by each AskChoice, in order.
    std::vector<std::vector<std::string>> shownAnswers;

  private:
    bool askingNoByDefault_ = false;
};

}  // namespace korvane::test
