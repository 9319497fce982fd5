#include "race/RunControl.h"

#include <charconv>
#include <cstdint>
#include <string>

#include "app/TForm1.h"
#include "race/RaceClock.h"
#include "ui/Error.h"

namespace korvane {

namespace {

// The ride length as a whole number of minutes: decimal digits only, within the 32-bit range.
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

}  // namespace

void TForm1::Button1Click() {
    RS.RideMinutes = ParseRideMinutes(Edit1.Text());
    PrepareCountdown(*this);
    // The run's ticks start from one instant: coinciding ticks then come in their fixed order, so the
    // displays and the detector always see a counted second together with its hundredths.
    const ui::Nanos now = Loop().Now();
    Timer1.EnableFrom(now);
    Timer3.EnableFrom(now);
    Timer2.EnableFrom(now);
    Timer4.SetEnabled(false);
    Timer5.EnableFrom(now);
    AlignOneSecondTick(*this);
    Button1.SetEnabled(false);
    Button2.SetEnabled(true);
    Button3.SetEnabled(false);
    Edit1.SetEnabled(false);
    Button4.SetEnabled(false);
    Button5.SetEnabled(false);
    CheckBox2.SetEnabled(false);
    CheckBox2.SetChecked(false);
    RS.Paused = 0;
    RS.CaptureByAutostart = 0;
}

void TForm1::Button2Click() {
    Button1.SetEnabled(true);
    Button3.SetEnabled(true);
    Button4.SetEnabled(true);
    Button5.SetEnabled(true);
    Edit1.SetEnabled(true);
    Button2.SetEnabled(false);
    Timer3.SetEnabled(false);
    Timer1.SetEnabled(false);
    Timer2.SetEnabled(false);
    Timer4.SetEnabled(true);
    Timer5.SetEnabled(false);
    CheckBox2.SetEnabled(true);
    RS.Paused = 1;
}

void TForm1::CheckBox2Click() {}

void TForm1::Timer4Timer() {}

}  // namespace korvane
