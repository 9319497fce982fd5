#pragma once

#include <cstdint>
#include <string>

#include "ui/Signal.h"

namespace korvane {

namespace audio {
class InputChoice;
class InputMeter;
}  // namespace audio

// What the input page ("Вход") reads of the window and asks of it: the inputs to choose from, the
// level meter and its threshold, and whether the choice may change.
class InputPageForm {
  public:
    virtual ~InputPageForm() = default;

    virtual const audio::InputChoice& Inputs() const = 0;
    virtual const audio::InputMeter& Meter() const = 0;
    // The sensitivity slider's position; the meter's threshold is ten times it.
    virtual std::int32_t Sensitivity() const = 0;
    // Why the meter's own stream could not open; empty while it could.
    virtual const std::string& MeterProblem() const = 0;
    // A ride's capture is open: the meter follows it, and the input may not change.
    virtual bool CaptureOpen() const = 0;
    virtual bool InputChoosable() const = 0;
    virtual const std::string& DecimalSeparator() const = 0;
    // The operator picks the chooser's entry; refused while a capture is open.
    virtual void ChooseInput(int entry) = 0;
    // The count of sounds heard starts again.
    virtual void OnSoundCountReset() = 0;
    // The list, the choice or whether it may change changed; the meter heard more (it is fed only
    // while this has a listener); the sensitivity changed.
    virtual ui::Signal<>& InputChanged() = 0;
    virtual ui::Signal<>& MeterHeard() = 0;
    virtual ui::Signal<>& SensitivityChanged() = 0;
};

}  // namespace korvane
