#include "race/RunControl.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ratio>
#include <utility>

#include "audio/CaptureDevice.h"
#include "ui/Error.h"

namespace korvane {

RunControl::State RunControl::CurrentState() const {
    if (running_) return State::Running;
    if (byAutostart_) return State::Armed;
    return paused_ ? State::Stopped : State::Idle;
}

void RunControl::Started() {
    running_ = true;
    paused_ = false;
    byAutostart_ = false;
}

void RunControl::Stopped() {
    running_ = false;
    paused_ = true;
}

bool RunControl::HoldClick(bool captureClosing, Click click) {
    if (!captureClosing) return false;
    heldClicks_.push_back(std::move(click));
    return true;
}

std::vector<RunControl::Click> RunControl::ReleaseHeldClicks(bool captureClosing) {
    if (captureClosing) return {};
    return std::exchange(heldClicks_, {});
}

std::int32_t ParseRideMinutes(const std::string& text) {
    std::int32_t value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    const bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (!digitsOnly || ec != std::errc() || ptr != last)
        throw Error("'" + text + "' is not a valid integer value");
    return value;
}

std::int32_t AutostartDeadTicks(std::int32_t bufferSamples) {
    // A start signal that runs across the end of a buffer leaves its rest for the next one, up to one
    // buffer period after the start: the ticks cover that period, and never fewer than the one tick that
    // absorbs what the starting buffer held.
    const auto ticks = std::chrono::ceil<std::chrono::duration<std::int64_t, std::deci>>(
        audio::SamplesDuration(bufferSamples));
    return static_cast<std::int32_t>(std::max<std::int64_t>(1, ticks.count()));
}

}  // namespace korvane
