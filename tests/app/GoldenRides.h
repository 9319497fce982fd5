#pragma once

// A few fixed rides, played on the form the way the operator and the line sensor play them, whose every
// output is kept byte for byte under tests/golden/rides/<ride>/. The rides are the only code here that
// knows the form's members: the outputs' files must stay as they are while the form changes beneath.

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/RideDriver.h"
#include "ride/StartList.h"
#include "support/FormFixture.h"

namespace korvane::test {

// Local time is UTC while it lives: the journal and the results sheet write the local time of a Start.
class UtcLocalTime {
  public:
    UtcLocalTime() {
        if (const char* tz = std::getenv("TZ")) old_ = tz;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    UtcLocalTime(const UtcLocalTime&) = delete;
    UtcLocalTime& operator=(const UtcLocalTime&) = delete;
    ~UtcLocalTime() {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

  private:
    std::optional<std::string> old_;
};

// The form as the program's window has it (options.ini written soon after each change of a setting),
// its real time following the simulated clock from TestEpoch(), and the live results published as they
// are when someone is served them.
inline std::unique_ptr<FormFixture> GoldenForm() {
    auto fx = std::make_unique<FormFixture>(FormFixture::AsTheWindow{});
    RealTimeFollowsLoop(*fx);
    fx->form->Live().SetListener([] {});
    return fx;
}

namespace golden_rides {

using namespace std::chrono_literals;

// The operator types into the pass log as its view allows: below the last row only after the down key
// there has grown the log by a row.
inline void Type(RideDriver& ride, ui::StringGrid& passLog, int col, int row, const std::string& text) {
    while (passLog.RowCount() <= row) passLog.OnExtend();
    ride.Type(col, row, text);
}

// Numbers typed ahead and after their passes, "7" and "7 " as two riders, a pass stamped by hand, a
// row struck and one struck and returned; stopped, then a pass put in afterwards and one refused, a
// time written over (valid and not), a time erased, a Refresh, a re-timing of the row written over,
// and last a hand edit of a lap-table cell (which the next rebuild would undo).
inline void Corrections(FormFixture& fx) {
    MainForm& f = *fx.form;
    f.Ui().rideLengthEdit.SetText("20");
    f.Ui().deadTimeSlider.SetPosition(3);
    RideDriver ride(fx);
    Type(ride, f.Ui().passLog, 0, 1, "7");
    Type(ride, f.Ui().passLog, 0, 2, "12");
    ride.Start();
    ride.RunFor(1500ms);
    ride.Pass();
    ride.RunFor(400ms);
    ride.Pass();
    Type(ride, f.Ui().passLog, 0, 3, "7 ");
    ride.RunFor(700ms);
    ride.Pass();
    ride.RunFor(300ms);
    f.Ui().manualPassButton.Click();
    Type(ride, f.Ui().passLog, 0, 4, "12");
    ride.RunFor(900ms);
    ride.Pass();
    Type(ride, f.Ui().passLog, 0, 5, "7");
    ride.RunFor(600ms);
    ride.Pass();
    Type(ride, f.Ui().passLog, 0, 6, "12");
    ride.RunFor(800ms);
    ride.Pass();
    Type(ride, f.Ui().passLog, 0, 7, "7 ");
    ride.RunFor(500ms);
    ride.Pass();
    Type(ride, f.Ui().passLog, 0, 8, "7");
    f.StrikePasses({2}, true);
    f.StrikePasses({6}, true);
    f.StrikePasses({6}, false);
    ride.RunFor(1000ms);
    ride.Stop();
    fx.loop.ProcessMessages();

    f.AddPass("00:00:02:50", "12");
    f.AddPass("12:61", "7");
    Type(ride, f.Ui().passLog, 1, 6, "00:00:04:10");
    Type(ride, f.Ui().passLog, 1, 7, "4:10");
    Type(ride, f.Ui().passLog, 1, 9, "");
    fx.loop.ProcessMessages();
    f.Ui().refreshButton.Click();
    fx.loop.ProcessMessages();
    f.PassOnsetSet(6, 4.125);
    fx.loop.ProcessMessages();
    f.Ui().lapTable.UserEdit(2, 2, "00:00:09:99");
    fx.RunFor(1s);
}

// A start list with names (one with a comma, one with quotes, one that begins like a formula) and a
// number not on it, the event's name, other settings, every number typed ahead before the Start, a
// Refresh during the ride; each lap timed exactly from the sound's onsets.
inline void NamedRiders(FormFixture& fx) {
    MainForm& f = *fx.form;
    StartList riders;
    riders.Set({"3", "Ёлкин, Пётр", "Юниоры"});
    riders.Set({"15", "Щукина «Юла» Юлия", ""});
    riders.Set({"21", "=Сидоров", "Клуб \"Вираж\""});
    f.SetStartList(riders);
    f.SetEventName("Кубок «Весна», этап 2");
    f.Ui().rideLengthEdit.SetText("15");
    f.Ui().bufferSlider.SetPosition(3);
    f.Ui().sensitivitySlider.SetPosition(6);
    f.Ui().deadTimeSlider.SetPosition(4);
    const std::vector<std::string> numbers = {"3",  "15", "21", "40", "3",  "21", "15", "3",
                                              "21", "15", "3",  "40", "21", "15", "3"};
    RideDriver ride(fx);
    for (std::size_t k = 0; k < numbers.size(); ++k)
        Type(ride, f.Ui().passLog, 0, static_cast<int>(k) + 1, numbers[k]);
    ride.Start();
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        ride.RunFor(std::chrono::milliseconds(350 + 137 * static_cast<int>(k % 5)));
        ride.Pass();
        if (k == 7) f.Ui().refreshButton.Click();
    }
    ride.RunFor(800ms);
    ride.Stop();
    fx.RunFor(1s);
}

// Two Starts: the ride stopped and started again goes on where it stood. Between them a number is
// erased and one changed; the sound of a pass is a long one; a number typed ahead has no pass yet.
inline void TwoStarts(FormFixture& fx) {
    MainForm& f = *fx.form;
    f.Ui().rideLengthEdit.SetText("5");
    f.Ui().deadTimeSlider.SetPosition(2);
    f.Ui().lengthFilterBox.SetChecked(false);
    RideDriver ride(fx);
    ride.Start();
    for (int k = 1; k <= 6; ++k) {
        Type(ride, f.Ui().passLog, 0, k, k % 2 ? "101" : "102");
        ride.RunFor(std::chrono::milliseconds(900 + 50 * k));
        ride.Pass();
    }
    ride.Stop();
    fx.RunFor(3s);
    Type(ride, f.Ui().passLog, 0, 2, "");
    Type(ride, f.Ui().passLog, 0, 3, "103");
    fx.loop.ProcessMessages();
    ride.Start();
    ride.RunFor(700ms);
    ride.Sound(2000);
    ride.RunFor(600ms);
    for (int k = 8; k <= 11; ++k) {
        Type(ride, f.Ui().passLog, 0, k, k % 2 ? "103" : "101");
        ride.RunFor(std::chrono::milliseconds(800 + 70 * k));
        ride.Pass();
    }
    Type(ride, f.Ui().passLog, 0, 12, "102");
    ride.RunFor(500ms);
    ride.Stop();
    fx.RunFor(1s);
}

}  // namespace golden_rides

struct GoldenRide {
    const char* name;  // the folder of its files under tests/golden/rides
    void (*play)(FormFixture&);
};

inline void PrintTo(const GoldenRide& ride, std::ostream* os) {
    *os << ride.name;
}

inline const std::vector<GoldenRide>& GoldenRides() {
    static const std::vector<GoldenRide> rides = {
        {"corrections", golden_rides::Corrections},
        {"named-riders", golden_rides::NamedRiders},
        {"two-starts", golden_rides::TwoStarts},
    };
    return rides;
}

}  // namespace korvane::test
