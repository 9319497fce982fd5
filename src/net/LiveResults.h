#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "results/Standings.h"

namespace korvane {

// The race as the live results page shows it at one moment. The loop publishes a new one after each
// change; the server only ever reads a published one, which nothing changes afterwards.
struct RaceSnapshot {
    struct Clock {
        std::string elapsed = "00:00:00";  // HH:MM:SS, as the window shows them
        std::string remaining = "00:00:00";
        bool running = false;
        std::int32_t rideMinutes = 0;
        bool operator==(const Clock&) const = default;
    };
    // What changes with the lap table alone, shared by every snapshot until the standings change.
    struct Results {
        Standings standings;
        // The lap table's rows as the window shows them, its header row first.
        std::vector<std::vector<std::string>> lapTable;
    };

    // One more with every publish, and with every publish of the results.
    std::uint64_t version = 0;
    std::uint64_t resultsVersion = 0;
    Clock clock;
    std::shared_ptr<const Results> results = std::make_shared<const Results>();
};

// The hand-over between the race loop and the server. The loop publishes; any thread reads the
// current snapshot. Publishing copies nothing while no one listens, and never waits for a reader
// beyond the swap of a pointer.
class LiveResults {
  public:
    // Runs on the publishing thread after each publish that changed something: it must only pass the
    // news on (post it to the server's thread), never wait for the network.
    using Listener = std::function<void()>;

    LiveResults();
    LiveResults(const LiveResults&) = delete;
    LiveResults& operator=(const LiveResults&) = delete;

    // An empty listener stops the listening.
    void SetListener(Listener listener);
    bool Listening() const;

    // A clock equal to the one published changes nothing and tells no one.
    void PublishClock(const RaceSnapshot::Clock& clock);
    void PublishResults(RaceSnapshot::Results results, const RaceSnapshot::Clock& clock);

    std::shared_ptr<const RaceSnapshot> Current() const;

  private:
    void Swap(std::shared_ptr<const RaceSnapshot> next);

    mutable std::mutex mutex_;
    std::shared_ptr<const RaceSnapshot> current_;
    Listener listener_;
};

}  // namespace korvane
