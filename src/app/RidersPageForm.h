#pragma once

#include <string>

#include "ui/Signal.h"

namespace korvane {

class StartList;

// What the riders' page ("Участники") reads of the window and asks of it: the start list, the event's
// name, the list's file, and the boxes it shows.
class RidersPageForm {
  public:
    virtual ~RidersPageForm() = default;

    virtual const StartList& Riders() const = 0;
    // Replaces the list, keeping it in its file first; throws korvane::Error in Russian when that fails.
    virtual void SetStartList(StartList list, bool keep = true) = 0;
    virtual const std::string& EventName() const = 0;
    virtual void SetEventName(const std::string& name) = 0;
    // The operator saves the list as CSV through the program's save dialog.
    virtual void SaveStartListThroughDialog() = 0;
    // The window's own error and message boxes.
    virtual void ShowError(const std::string& text) = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    virtual ui::Signal<>& StartListChanged() = 0;
    // A restored ride brought back its settings (its event's name among them).
    virtual ui::Signal<>& SettingsRestored() = 0;
};

}  // namespace korvane
