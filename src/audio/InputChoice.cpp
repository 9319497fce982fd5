/*
 * Keeps the chosen name apart from the server's list, so a new list never alters the choice.
 * Entries joins the two afresh on each call, and SelectedEntry searches that same result, so its
 * index holds only until the next SetSources or Choose.
 */
#include "audio/InputChoice.h"

#include <algorithm>

namespace korvane::audio {

void InputChoice::SetSources(const InputSources& sources) {
    sources_ = sources;
}

bool InputChoice::ChosenPresent() const {
    // A default name is enough here even when no listed input bears it; SelectedEntry then returns
    // -1.
    if (chosen_.empty()) return !sources_.defaultName.empty() || !sources_.inputs.empty();
    return std::any_of(sources_.inputs.begin(), sources_.inputs.end(),
                       [&](const InputSource& s) { return s.name == chosen_; });
}

std::vector<InputChoice::Entry> InputChoice::Entries() const {
    std::vector<Entry> entries;
    for (const InputSource& s : sources_.inputs) {
        std::string text = s.description.empty() ? s.name : s.description;
        if (s.name == sources_.defaultName) text += " (по умолчанию)";
        entries.push_back({s.name, std::move(text)});
    }
    if (!chosen_.empty() && !ChosenPresent())
        entries.push_back({chosen_, "«" + chosen_ + "» — не подключён"});
    return entries;
}

int InputChoice::SelectedEntry() const {
    const std::string& wanted = chosen_.empty() ? sources_.defaultName : chosen_;
    const std::vector<Entry> entries = Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].name == wanted) return static_cast<int>(i);
    }
    // Reached only with nothing chosen, since Entries adds a missing choice itself.
    return -1;
}

bool ValidInputName(const std::string& name) {
    // The sound server's own rule for the names of its inputs.
    if (name.empty() || name.size() > 127) return false;
    // Plain ASCII ranges keep the locale out of it: bytes of Cyrillic letters fail.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '-' || c == '_';
    });
}

}  // namespace korvane::audio
