#pragma once

#include <string>
#include <vector>

#include "audio/InputSources.h"

namespace korvane::audio {

// The input the operator chose among the sound server's, and the entries the chooser lists. The choice
// is a source's name; empty means the server's default input. A chosen input that is not connected stays
// chosen and is listed as such: nothing is ever switched to another input behind the operator's back.
class InputChoice {
  public:
    struct Entry {
        std::string name;
        std::string text;

        bool operator==(const Entry&) const = default;
    };

    // The server's inputs as they now stand.
    void SetSources(const InputSources& sources);
    const InputSources& Sources() const { return sources_; }
    // The input to record from from now on; empty for the server's default.
    void Choose(std::string name) { chosen_ = std::move(name); }
    const std::string& Chosen() const { return chosen_; }
    // Whether the chosen input is among the server's now (the default always is while there is one).
    bool ChosenPresent() const;

    // The chooser's entries: each input by its description, the default marked, and a chosen input the
    // server does not have listed last; and the entry that shows the choice (-1 with none).
    std::vector<Entry> Entries() const;
    int SelectedEntry() const;

  private:
    InputSources sources_;
    std::string chosen_;
};

// Whether `name` can be a sound server's name of an input: what the settings file may bring back.
bool ValidInputName(const std::string& name);

}  // namespace korvane::audio
