#pragma once

#include <functional>
#include <string>
#include <vector>

namespace korvane::audio {

// One input of the sound server: its name, which the server and the settings file know it by, and the
// description the operator knows it by ("USB Audio Device Analog Stereo").
struct InputSource {
    std::string name;
    std::string description;

    bool operator==(const InputSource&) const = default;
};

// What the sound server offers to record from: its inputs, monitors of its outputs left out, and the
// name of its default input. With no server to ask, no inputs and the reason.
struct InputSources {
    std::vector<InputSource> inputs;
    std::string defaultName;
    std::string problem;

    bool operator==(const InputSources&) const = default;
};

// Follows the sound server's inputs as they come and go.
class InputDirectory {
  public:
    using Listener = std::function<void(const InputSources&)>;

    virtual ~InputDirectory() = default;
    // From now on `changed` runs on the loop's thread with the whole list: once soon, then after every
    // change of it.
    virtual void Follow(Listener changed) = 0;
};

}  // namespace korvane::audio
