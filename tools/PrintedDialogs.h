// The dialogs of a measuring command: nothing is asked of the operator, a box that would be shown is
// printed on standard error instead.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "ui/Dialogs.h"

namespace korvane::tools {

class PrintedDialogs : public ui::Dialogs {
  public:
    // Without a program's name each box is printed as "[title] text", with one as "program: text".
    PrintedDialogs() = default;
    explicit PrintedDialogs(std::string program) : program_(std::move(program)) {}

    void ShowMessage(const std::string& title, const std::string& text) override { Print(title, text); }
    void ShowError(const std::string& title, const std::string& text) override { Print(title, text); }
    bool AskYesNo(const std::string& title, const std::string& text) override {
        Print(title, text);
        return false;
    }
    std::optional<std::string> AskSaveFileName(const ui::SaveDialog&) override { return std::nullopt; }

  private:
    void Print(const std::string& title, const std::string& text) const {
        if (program_.empty()) {
            std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
        } else {
            std::fprintf(stderr, "%s: %s\n", program_.c_str(), text.c_str());
        }
    }

    std::string program_;
};

}  // namespace korvane::tools
