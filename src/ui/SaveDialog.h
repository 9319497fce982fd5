#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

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

    // The extension of the filter the dialog opens with ("txt|.txt" gives ".txt"); empty when its
    // pattern names none.
    std::string Extension() const {
        std::vector<std::string> parts;
        std::string::size_type from = 0;
        for (;;) {
            const auto bar = filter_.find('|', from);
            parts.push_back(filter_.substr(from, bar - from));
            if (bar == std::string::npos) break;
            from = bar + 1;
        }
        const std::size_t filters = parts.size() / 2;
        if (filters == 0) return "";
        // The index counts from 1; one outside the list stands for its first entry.
        const std::size_t index =
            filterIndex_ >= 1 && static_cast<std::size_t>(filterIndex_) <= filters ? filterIndex_ - 1 : 0;
        std::string pattern = parts[index * 2 + 1].substr(0, parts[index * 2 + 1].find(';'));
        if (pattern.starts_with('*')) pattern.erase(0, 1);
        return pattern.starts_with('.') && pattern.size() > 1 ? pattern : "";
    }

    // The chosen name with the extension added, unless it ends in it already (in any letter case:
    // "RACE.TXT" is a text file too).
    std::string ChosenPath() const { return WithExtension(fileName_, Extension()); }

    static std::string WithExtension(const std::string& name, const std::string& extension) {
        const auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
        const bool has = name.size() >= extension.size() &&
                         std::equal(extension.begin(), extension.end(), name.end() - extension.size(),
                                    [&](char a, char b) { return lower(a) == lower(b); });
        return has ? name : name + extension;
    }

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
