#pragma once

#include <string>

#include "ui/Dialogs.h"

namespace korvane::ui {

// Settings of a save-file dialog; it keeps the name chosen last.
class SaveDialog {
  public:
    SaveDialog(std::string name, std::string fileName, std::string filter, int filterIndex)
        : name_(std::move(name)),
          fileName_(std::move(fileName)),
          filter_(std::move(filter)),
          filterIndex_(filterIndex) {}

    const std::string& Name() const { return name_; }
    const std::string& FileName() const { return fileName_; }
    const std::string& Filter() const { return filter_; }
    int FilterIndex() const { return filterIndex_; }
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }

    // Shows the dialog; on confirmation keeps the chosen name and returns true.
    bool Execute(Dialogs& dialogs) {
        auto chosen = dialogs.AskSaveFileName(*this);
        if (!chosen) return false;
        fileName_ = *chosen;
        return true;
    }

  private:
    std::string name_;
    std::string fileName_;
    std::string filter_;
    int filterIndex_;
    std::string title_;
};

}  // namespace korvane::ui
