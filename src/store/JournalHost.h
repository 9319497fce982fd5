#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "store/JournalContents.h"

namespace korvane {

class Ride;

// What the ride journal reads of the ride it records, and the two services it needs of the window that
// runs the ride. The journal decides what to write and when; the host only answers. The main window
// implements it (app/MainFormJournal.cpp); a test can implement it with plain values.
class JournalHost {
  public:
    virtual ~JournalHost() = default;

    // The clock as it stands: its counters, the four displays, the progress bar and the sound position.
    virtual JournalContents::Clock Clock() const = 0;
    // The ride length of the race and the audio settings in use.
    virtual JournalContents::Settings RideSettings() const = 0;
    // The sound input, the event's name and the live results in use.
    virtual JournalContents::Setup RideSetup() const { return {}; }
    // The ride's passes, for the numbers typed in before the first Start.
    virtual const Ride& Passes() const = 0;
    // The pass-log row that receives the next pass.
    virtual std::int32_t PassRow() const = 0;
    // The sound position of the first loud sample of the pass being stamped.
    virtual std::int64_t FirstHitSample() const = 0;
    // Whether the ride's clock is running (between a Start and a Stop).
    virtual bool ClockRunning() const = 0;
    // A fresh Start: sound positions count from here.
    virtual void StartRideSamples() = 0;
    // Runs the message on the loop after the handler running now, unless the window is gone by then.
    virtual void Post(std::function<void()> message) = 0;
    // Shows an error box with the window's title.
    virtual void ShowError(const std::string& message) = 0;
    // RideJournal::DiskNotice changed: the window shows it, or takes it away when it is empty.
    virtual void DiskNoticeChanged() {}
    // The start list as its file keeps it, for the ride's own copy; empty when there is no list.
    virtual std::string StartListFile() const { return {}; }
};

}  // namespace korvane
