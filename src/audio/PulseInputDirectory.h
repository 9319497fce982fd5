#pragma once

#include <memory>

#include "audio/InputSources.h"
#include "ui/EventLoop.h"

namespace korvane::audio {

// The sound server's inputs through PulseAudio's client library, followed by its subscription: a
// connection of its own, on a thread of its own, that asks for the list again whenever an input or the
// default changes and posts it into `loop`. A server that is not there or goes away is waited for
// (tried every second); meanwhile the list is empty and says why. Nothing wakes while nothing changes.
class PulseInputDirectory : public InputDirectory {
  public:
    explicit PulseInputDirectory(ui::EventLoop& loop);
    ~PulseInputDirectory() override;
    PulseInputDirectory(const PulseInputDirectory&) = delete;
    PulseInputDirectory& operator=(const PulseInputDirectory&) = delete;

    void Follow(Listener changed) override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvane::audio
