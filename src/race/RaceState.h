#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

// Counters, flags and handles that every handler of the form shares. One instance for the life of the
// program; the handlers read and write the fields directly.
struct RaceState {
    // Clock.
    std::int32_t ElapsedSec = 0;
    std::int32_t ElapsedMin = 0;
    std::int32_t ElapsedHour = 0;
    double Hundredths = 0.0;
    std::int32_t LeftSec = 0;
    std::int32_t LeftMin = 0;
    std::int32_t LeftHour = 0;
    double LeftHundredths = 0.0;

    // Run.
    std::int32_t RideMinutes = 0;
    std::int32_t Paused = 0;
    std::int32_t CaptureByAutostart = 0;

    // Detector.
    std::int32_t Level = 0;
    std::int32_t HitCount = 0;
    std::int32_t HitSeen = 0;
    std::int32_t PassRow = 1;
    std::int32_t DeadTicks = 0;
    std::int32_t DeadLeft = 0;
    std::int32_t FilterBlock = 0;
    std::int32_t PrevLevel = 0;
    // The last metered sample itself, and that sample as the filter read it at its previous tick.
    std::int16_t LastSample = 0;
    std::int16_t PrevSample = 0;

    // Sound position, for the exact time of a pass: samples metered since the ride's first Start, and
    // the position of the first loud sample that the detector has not yet absorbed (race/RideSamples.h).
    std::int64_t RideSample = 0;
    std::int64_t FirstHitSample = 0;

    // Capture.
    bool CaptureLive = false;
    std::int32_t BufferSamples = 0;
    // The one capture buffer's memory: allocated afresh by every open, released by the close.
    std::vector<std::int16_t> WaveMemory;
    // A device is open: from the open until the close has given everything back.
    bool CaptureOpen = false;
    // The close is waiting for the buffer; an open asked for meanwhile is held until it is done.
    bool CaptureClosing = false;
    bool CaptureReopenHeld = false;
    // When the last filled buffer arrived, and whether the operator is being told that none comes.
    std::chrono::nanoseconds LastFill{0};
    bool CaptureStalled = false;
    std::string CaptionBeforeStall;
};

}  // namespace korvane
