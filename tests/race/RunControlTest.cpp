#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "race/TimeText.h"
#include "support/FormFixture.h"
#include "support/RideCells.h"
#include "ui/Error.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

constexpr std::int16_t kLoud = 20000;  // level 191: above every sensitivity's threshold
constexpr std::int16_t kRest = 0;      // level 9: below every threshold

// The run state as the operator and the sound card see it: the state run control tells, which timers
// run, the two flags, the Autostart box and whether a capture device is open.
using Phase = ::korvane::RunControl::State;
struct RunState {
    Phase phase;
    std::string timers;
    int paused;
    int byAutostart;
    bool boxChecked;
    bool boxEnabled;
    bool captureOpen;

    bool operator==(const RunState&) const = default;
};

void PrintTo(const RunState& s, std::ostream* os) {
    static const char* const kPhases[] = {"idle", "armed", "running", "stopped"};
    *os << "{" << kPhases[static_cast<int>(s.phase)] << ", timers: " << s.timers << ", Paused " << s.paused
        << ", CaptureByAutostart " << s.byAutostart << ", box " << (s.boxChecked ? "checked" : "unchecked")
        << (s.boxEnabled ? "" : " disabled") << ", capture " << (s.captureOpen ? "open" : "closed") << "}";
}

RunState Idle() {
    return {Phase::Idle, "", 0, 0, false, true, false};
}
RunState Armed(int paused) {
    return {Phase::Armed, "autostartWatch", paused, 1, true, true, true};
}
RunState Running() {
    return {Phase::Running, "secondTick displayTick detectorTick countingTick", 0, 0, false, false, true};
}
RunState Stopped() {
    return {Phase::Stopped, "", 1, 0, false, true, false};
}

// The form in simulated time with a sound card that streams whatever `sound` says for each sample
// (numbered from the device's Start).
struct RunControl : ::testing::Test {
    RunControl() {
        fx.device.Stream([this](std::int64_t n) { return sound(n); });
    }

    RunState State() const {
        std::string timers;
        for (const ui::Timer* t : {&f.Ui().secondTick, &f.Ui().displayTick, &f.Ui().detectorTick,
                                   &f.Ui().countingTick, &f.Ui().autostartWatch}) {
            if (!t->Enabled()) continue;
            if (!timers.empty()) timers += " ";
            timers += t->Name();
        }
        // The form's record and the device must agree on whether a capture is open.
        EXPECT_EQ(f.Capture().IsOpen(), fx.device.IsOpen());
        EXPECT_EQ(f.Capture().Live(), fx.device.IsOpen());
        return {f.Run().CurrentState(),
                timers,
                int{f.Run().Paused()},
                int{f.Run().CaptureByAutostart()},
                f.Ui().autostartBox.Checked(),
                f.Ui().autostartBox.Enabled(),
                fx.device.IsOpen()};
    }

    // What the operator does, each as one message of the loop (an error goes to the error box).
    void Press(ui::Button& button) {
        ASSERT_TRUE(button.Enabled()) << button.Name() << " is disabled";
        fx.loop.Dispatch([&] { button.Click(); });
        fx.loop.ProcessMessages();
    }
    void Start() { Press(f.Ui().startButton); }
    void Stop() { Press(f.Ui().stopButton); }
    void ToggleAutostart() {
        ASSERT_TRUE(f.Ui().autostartBox.Enabled());
        fx.loop.Dispatch([&] { f.Ui().autostartBox.UserClick(); });
        fx.loop.ProcessMessages();
    }
    // A sound loud enough to start an armed Autostart, until the run has started.
    void SoundUntilRunning() {
        sound = [](std::int64_t) { return kLoud; };
        ASSERT_TRUE(fx.loop.RunUntil([&] { return f.Ui().secondTick.Enabled(); }, fx.clock.Now() + 1s));
        sound = [](std::int64_t) { return kRest; };
    }

    int Count(std::string_view call) const {
        return static_cast<int>(std::count(fx.device.calls.begin(), fx.device.calls.end(), call));
    }
    std::vector<std::string> ErrorTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : fx.dialogs.boxes)
            if (box.kind == "error") texts.push_back(box.text);
        return texts;
    }

    test::FormFixture fx;
    MainForm& f = *fx.form;
    std::function<std::int16_t(std::int64_t)> sound = [](std::int64_t) { return kRest; };
    // Set by a test once its Stop or disarm has returned.
    bool closeDone = false;
};

// ---- The state table: every transition ----

struct Transition {
    const char* name;
    std::function<void(RunControl&)> from;
    RunState before;
    std::function<void(RunControl&)> action;
    RunState after;
    // What else the transition promises.
    std::function<void(RunControl&)> check = [](RunControl&) {};
};

void PrintTo(const Transition& t, std::ostream* os) {
    *os << t.name;
}

void FromIdle(RunControl&) {}
void FromStopped(RunControl& r) {
    r.Start();
    r.fx.RunFor(3s);
    r.Stop();
}
void FromArmed(RunControl& r) {
    r.ToggleAutostart();
}
void FromArmedAfterStop(RunControl& r) {
    FromStopped(r);
    r.ToggleAutostart();
}
void FromRunning(RunControl& r) {
    r.Start();
    r.fx.RunFor(1500ms);
}

// After one more second of running: a fresh ride of 60 minutes, or one resumed after 3 s.
void CountsAFreshRide(RunControl& r) {
    r.fx.RunFor(1s);
    EXPECT_EQ(r.f.Ui().elapsedLabel.Caption(), "00:00:01");
    EXPECT_EQ(r.f.Ui().remainingLabel.Caption(), "00:59:59");
}
void ResumesTheStoppedRide(RunControl& r) {
    r.fx.RunFor(1s);
    EXPECT_EQ(r.f.Ui().elapsedLabel.Caption(), "00:00:04");
    EXPECT_EQ(r.f.Ui().remainingLabel.Caption(), "00:59:56");
}
void UsesTheArmedCapture(RunControl& r) {
    EXPECT_EQ(r.Count("Open"), r.Count("Close") + 1);
    const std::size_t before = r.fx.device.calls.size();
    r.Stop();
    EXPECT_THAT(
        std::vector(r.fx.device.calls.begin() + static_cast<std::ptrdiff_t>(before), r.fx.device.calls.end()),
        ::testing::ElementsAre("Reset", "Close"));
}
void ClearsTheRace(RunControl& r) {
    EXPECT_EQ(r.f.Ui().elapsedLabel.Caption(), "00:00:00");
    EXPECT_EQ(r.f.Ui().rideProgress.Position(), 0);
    EXPECT_EQ(r.f.Clock().State().elapsedSec, 0);
    EXPECT_EQ(r.f.Clock().State().hundredths, 0.0);
}

const Transition kTransitions[] = {
    {"IdleArm", FromIdle, Idle(), [](RunControl& r) { r.ToggleAutostart(); }, Armed(0)},
    {"StoppedArm", FromStopped, Stopped(), [](RunControl& r) { r.ToggleAutostart(); }, Armed(1)},
    {"ArmedDisarmToIdle", FromArmed, Armed(0), [](RunControl& r) { r.ToggleAutostart(); }, Idle()},
    {"ArmedDisarmToStopped", FromArmedAfterStop, Armed(1), [](RunControl& r) { r.ToggleAutostart(); },
     Stopped()},
    {"IdleStartFresh", FromIdle, Idle(), [](RunControl& r) { r.Start(); }, Running(), CountsAFreshRide},
    {"StoppedStartResumes", FromStopped, Stopped(), [](RunControl& r) { r.Start(); }, Running(),
     ResumesTheStoppedRide},
    {"ArmedStartFresh", FromArmed, Armed(0), [](RunControl& r) { r.Start(); }, Running(),
     [](RunControl& r) {
         CountsAFreshRide(r);
         UsesTheArmedCapture(r);
     }},
    {"ArmedSoundFresh", FromArmed, Armed(0), [](RunControl& r) { r.SoundUntilRunning(); }, Running(),
     [](RunControl& r) {
         CountsAFreshRide(r);
         UsesTheArmedCapture(r);
     }},
    {"ArmedAfterStopSoundResumes", FromArmedAfterStop, Armed(1), [](RunControl& r) { r.SoundUntilRunning(); },
     Running(), ResumesTheStoppedRide},
    {"ArmedAfterStopStartResumes", FromArmedAfterStop, Armed(1), [](RunControl& r) { r.Start(); }, Running(),
     ResumesTheStoppedRide},
    {"RunningStopByOperator", FromRunning, Running(), [](RunControl& r) { r.Stop(); }, Stopped(),
     [](RunControl& r) { EXPECT_EQ(r.f.Ui().elapsedLabel.Caption(), "00:00:01"); }},
    {"RunningStopByTheClock",
     [](RunControl& r) {
         r.f.Ui().rideLengthEdit.SetText("1");
         r.Start();
     },
     Running(), [](RunControl& r) { r.fx.RunFor(60s); }, Stopped(),
     [](RunControl& r) {
         EXPECT_EQ(r.f.Ui().elapsedLabel.Caption(), "00:01:00");
         EXPECT_EQ(r.f.Ui().remainingLabel.Caption(), "00:00:00");
     }},
    {"ZeroMinuteRideStopsAtTheFirstSecond",
     [](RunControl& r) {
         r.f.Ui().rideLengthEdit.SetText("0");
         r.Start();
         r.fx.RunFor(999ms);
     },
     Running(), [](RunControl& r) { r.fx.RunFor(1ms); }, Stopped(),
     [](RunControl& r) { EXPECT_EQ(r.f.Ui().elapsedLabel.Caption(), "00:00:01"); }},
    {"StoppedReset", FromStopped, Stopped(), [](RunControl& r) { r.Press(r.f.Ui().resetButton); }, Idle(),
     ClearsTheRace},
    {"StoppedRideLengthTyped", FromStopped, Stopped(),
     [](RunControl& r) { r.f.Ui().rideLengthEdit.TypeKey('5'); }, Idle(), ClearsTheRace},
    {"StoppedRideLengthBySpinner", FromStopped, Stopped(),
     [](RunControl& r) { r.f.Ui().rideLengthSpinner.StepDown(); }, Idle(), ClearsTheRace},
    {"IdleResetKeepsIdle", FromIdle, Idle(), [](RunControl& r) { r.Press(r.f.Ui().resetButton); }, Idle(),
     ClearsTheRace},
    {"ArmedResetKeepsArmed", FromArmedAfterStop, Armed(1),
     [](RunControl& r) { r.Press(r.f.Ui().resetButton); }, Armed(0), ClearsTheRace},
};

class Transitions : public RunControl, public ::testing::WithParamInterface<Transition> {};

TEST_P(Transitions, LeadToTheStateOfTheTable) {
    const Transition& t = GetParam();
    t.from(*this);
    ASSERT_EQ(State(), t.before);
    t.action(*this);
    EXPECT_EQ(State(), t.after);
    t.check(*this);
    EXPECT_TRUE(ErrorTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(RunControl, Transitions, ::testing::ValuesIn(kTransitions),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Enabled controls and timers at program start, after Start and after Stop ----

struct EnabledRow {
    const char* name;
    std::function<bool(const MainForm&)> enabled;
    bool atStart;
    bool afterStart;
    bool afterStop;
};

void PrintTo(const EnabledRow& row, std::ostream* os) {
    *os << row.name;
}

template <class T>
std::function<bool(const MainForm&)> EnabledOf(T MainWindowControls::*member) {
    return [member](const MainForm& f) { return (f.Ui().*member).Enabled(); };
}

const EnabledRow kEnabledRows[] = {
    {"startButton", EnabledOf(&MainWindowControls::startButton), true, false, true},
    {"stopButton", EnabledOf(&MainWindowControls::stopButton), false, true, false},
    {"resetButton", EnabledOf(&MainWindowControls::resetButton), true, false, true},
    {"rideLengthEdit", EnabledOf(&MainWindowControls::rideLengthEdit), true, false, true},
    {"saveTextButton", EnabledOf(&MainWindowControls::saveTextButton), true, false, true},
    {"saveWorkbookButton", EnabledOf(&MainWindowControls::saveWorkbookButton), true, false, true},
    {"autostartBox", EnabledOf(&MainWindowControls::autostartBox), true, false, true},
    {"secondTick", EnabledOf(&MainWindowControls::secondTick), false, true, false},
    {"displayTick", EnabledOf(&MainWindowControls::displayTick), false, true, false},
    {"detectorTick", EnabledOf(&MainWindowControls::detectorTick), false, true, false},
    {"countingTick", EnabledOf(&MainWindowControls::countingTick), false, true, false},
    // Runs only while Autostart is armed.
    {"autostartWatch", EnabledOf(&MainWindowControls::autostartWatch), false, false, false},
    // Run control leaves these alone.
    {"rideLengthSpinner", EnabledOf(&MainWindowControls::rideLengthSpinner), true, true, true},
    {"bufferSlider", EnabledOf(&MainWindowControls::bufferSlider), true, true, true},
    {"sensitivitySlider", EnabledOf(&MainWindowControls::sensitivitySlider), true, true, true},
    {"deadTimeSlider", EnabledOf(&MainWindowControls::deadTimeSlider), true, true, true},
    {"lengthFilterBox", EnabledOf(&MainWindowControls::lengthFilterBox), true, true, true},
    {"refreshButton", EnabledOf(&MainWindowControls::refreshButton), true, true, true},
};

class EnabledState : public RunControl, public ::testing::WithParamInterface<EnabledRow> {};

TEST_P(EnabledState, FollowsStartAndStop) {
    const EnabledRow& row = GetParam();
    EXPECT_EQ(row.enabled(f), row.atStart);
    Start();
    EXPECT_EQ(row.enabled(f), row.afterStart);
    fx.RunFor(2s);
    Stop();
    EXPECT_EQ(row.enabled(f), row.afterStop);
    fx.RunFor(2s);
    EXPECT_EQ(row.enabled(f), row.afterStop);
    Start();
    EXPECT_EQ(row.enabled(f), row.afterStart);
}

INSTANTIATE_TEST_SUITE_P(RunControl, EnabledState, ::testing::ValuesIn(kEnabledRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunControl, StopLeavesTheAutostartMarkAsItIs) {
    ToggleAutostart();
    Start();
    EXPECT_FALSE(f.Ui().autostartBox.Checked());
    Stop();
    EXPECT_FALSE(f.Ui().autostartBox.Checked());
    EXPECT_TRUE(f.Ui().autostartBox.Enabled());
    EXPECT_EQ(State(), Stopped());
}

// The autostart watch sleeps while Autostart is unchecked, so an idle window is never woken; armed, it
// ticks on the grid it would have had running all along.
TEST_F(RunControl, TheAutostartWatchRunsOnlyWhileArmedOnItsGrid) {
    using namespace std::chrono_literals;
    const ui::Nanos born = fx.clock.Now();
    fx.loop.ProcessMessages();
    EXPECT_FALSE(fx.loop.NextEventTime().has_value());
    fx.RunFor(1234567us);
    ToggleAutostart();
    ASSERT_TRUE(f.Ui().autostartWatch.Enabled());
    EXPECT_EQ(f.Ui().autostartWatch.NextDeadline(), born + 1240ms);
    fx.RunFor(5ms);
    ToggleAutostart();
    EXPECT_FALSE(f.Ui().autostartWatch.Enabled());
    fx.RunFor(2s);
    EXPECT_FALSE(f.Ui().autostartWatch.Enabled());
    // Armed exactly on a tick of the grid: that tick has gone by, the next one is the first to come.
    fx.RunFor(born + 3260ms - fx.clock.Now());
    ToggleAutostart();
    EXPECT_EQ(f.Ui().autostartWatch.NextDeadline(), born + 3270ms);
    ToggleAutostart();

    Start();
    fx.RunFor(2s + 4567us);
    Stop();
    EXPECT_FALSE(f.Ui().autostartWatch.Enabled());
    fx.RunFor(25ms + 1us);
    ToggleAutostart();
    ASSERT_TRUE(f.Ui().autostartWatch.Enabled());
    EXPECT_GT(f.Ui().autostartWatch.NextDeadline(), fx.clock.Now());
    EXPECT_LE(f.Ui().autostartWatch.NextDeadline(), fx.clock.Now() + 10ms);
}

// ---- Edge cases ----

TEST_F(RunControl, AManualStartCountsHitsTheWatchHasNotYetSeen) {
    ToggleAutostart();
    // Loud samples inside one buffer whose last sample is quiet; Start is pressed as soon as that buffer
    // is metered, before the watch's next tick.
    sound = [](std::int64_t n) { return n >= 1000 && n < 1050 ? kLoud : kRest; };
    ASSERT_TRUE(fx.loop.RunUntil([&] { return f.Heard().HitCount() == 50; }, fx.clock.Now() + 1s));
    ASSERT_FALSE(f.Ui().secondTick.Enabled());
    Start();
    fx.RunFor(100ms);
    EXPECT_EQ(f.CurrentRide().NextRow(), 2);
    // The first detector tick, 0.1 s into the run: 6 counting ticks of 1.56 hundredths.
    EXPECT_EQ(f.Ui().passLog.Cell(1, 1), "00:00:00:09");
}

TEST_F(RunControl, AnAutostartedRunRegistersNoPassAtItsFirstTick) {
    ToggleAutostart();
    // A burst that ends loud on a buffer's last sample, and a click 3.5 s later.
    sound = [](std::int64_t n) {
        const bool burst = n >= 22050 && n < 22050 + 300;
        const bool click = n >= 99225 && n < 99225 + 50;
        return burst || click ? kLoud : kRest;
    };
    ASSERT_TRUE(fx.loop.RunUntil([&] { return f.Ui().secondTick.Enabled(); }, 2s));
    const ui::Nanos started = fx.clock.Now();
    EXPECT_FALSE(f.Heard().Pending());
    EXPECT_EQ(f.Detector().DeadLeft(), 1);
    fx.RunFor(100ms);
    EXPECT_EQ(f.CurrentRide().NextRow(), 1);
    EXPECT_FALSE(f.Ui().passLamp.Checked());
    fx.loop.RunUntil([] { return false; }, started + 5s);
    ASSERT_EQ(f.CurrentRide().NextRow(), 2);
    // The burst's first buffer completed at 1.0023 s and the watch started the run at its tick at 1.01 s.
    // The click's buffer completes at 4.5034 s, stamped at the detector tick 3.5 s into the run: 224
    // counting ticks.
    EXPECT_EQ(started, 1010ms);
    EXPECT_EQ(f.Ui().passLog.Cell(1, 1), "00:00:03:49");
}

// Buffers of 100 and 5100 samples.
class ShortSoundWhileArmed : public RunControl, public ::testing::WithParamInterface<int> {};

TEST_P(ShortSoundWhileArmed, StartsTheRunAndIsNoPass) {
    f.Ui().bufferSlider.SetPosition(GetParam());
    ToggleAutostart();
    // 2 ms in the middle of the buffer that ends 1.2 s in: its last sample is quiet.
    const std::int64_t samples = GetParam() * 500 + 100;
    const std::int64_t middle = (26460 / samples) * samples - samples / 2;
    sound = [middle](std::int64_t n) { return n >= middle && n < middle + 44 ? kLoud : kRest; };
    ASSERT_TRUE(fx.loop.RunUntil([&] { return f.Ui().secondTick.Enabled(); }, fx.clock.Now() + 2s));
    EXPECT_EQ(State(), Running());
    fx.RunFor(3s);
    EXPECT_EQ(f.CurrentRide().NextRow(), 1);
}

INSTANTIATE_TEST_SUITE_P(RunControl, ShortSoundWhileArmed, ::testing::Values(0, 10),
                         [](const auto& info) { return "Buffer" + std::to_string(info.param); });

// The level at exactly the threshold, sensitivity x 10, is not loud; one more is. The sound rests on
// one side of the input's rest or the other.
class AutostartThreshold : public RunControl, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(AutostartThreshold, IsALevelAboveSensitivityTimesTen) {
    const auto [p, below] = GetParam();
    f.Ui().sensitivitySlider.SetPosition(p);
    ToggleAutostart();
    // A sample of (9 + 10p) * 100 or (9 - 10p) * 100 has exactly level 10p; 100 further out, 10p + 1.
    const int side = below ? -1 : 1;
    const auto at = static_cast<std::int16_t>((9 + side * 10 * p) * 100);
    const auto beyond = static_cast<std::int16_t>(at + side * 100);
    sound = [at](std::int64_t) { return at; };
    fx.RunFor(1s);
    ASSERT_EQ(f.Heard().Level(), 10 * p);
    EXPECT_FALSE(f.Heard().Pending());
    EXPECT_EQ(State(), Armed(0));
    sound = [beyond](std::int64_t) { return beyond; };
    fx.RunFor(100ms);
    EXPECT_EQ(State(), Running());
}

INSTANTIATE_TEST_SUITE_P(RunControl, AutostartThreshold,
                         ::testing::Combine(::testing::Range(1, 11), ::testing::Bool()),
                         [](const auto& info) {
                             return "P" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "Below" : "Above");
                         });

TEST_F(RunControl, ArmingRightAfterALoudEndWaitsForNewSound) {
    sound = [](std::int64_t) { return kLoud; };
    Start();
    fx.RunFor(3s);
    Stop();
    // The stop's last buffer ended loud and left its hits pending.
    ASSERT_EQ(f.Heard().Level(), 191);
    ASSERT_TRUE(f.Heard().Pending());
    ASSERT_EQ(State(), Stopped());

    // The new capture's first buffer takes 231 ms; the watch ticks every 10 ms meanwhile.
    sound = [](std::int64_t) { return kRest; };
    f.Ui().bufferSlider.SetPosition(10);
    ToggleAutostart();
    EXPECT_EQ(f.Heard().Level(), 0);
    fx.RunFor(1s);
    EXPECT_EQ(State(), Armed(1));
    SoundUntilRunning();
    ResumesTheStoppedRide(*this);
}

TEST_F(RunControl, AfterAResetTheLevelIsQuietAndArmingWaitsForSound) {
    fx.dialogs.answerYes = true;  // the reset asks before it clears the passes
    sound = [](std::int64_t) { return kLoud; };
    Start();
    fx.RunFor(2s);
    Stop();
    Press(f.Ui().resetButton);
    EXPECT_EQ(f.Heard().Level(), 0);
    sound = [](std::int64_t) { return kRest; };
    ToggleAutostart();
    fx.RunFor(1s);
    EXPECT_EQ(State(), Armed(0));
}

// A race with two competitors and three passes, then a change of the ride length.
struct RideChange {
    const char* name;
    std::function<void(MainForm&)> change;
};

void PrintTo(const RideChange& c, std::ostream* os) {
    *os << c.name;
}

class RideLengthChange : public RunControl, public ::testing::WithParamInterface<RideChange> {};

TEST_P(RideLengthChange, AfterARaceClearsBothTablesAtOnce) {
    f.Ui().deadTimeSlider.SetPosition(1);
    test::RideCells(f.CurrentRide()).SetCell(0, 1, "7");
    test::RideCells(f.CurrentRide()).SetCell(0, 2, "12");
    test::RideCells(f.CurrentRide()).SetCell(0, 3, "7");
    sound = [](std::int64_t n) {
        for (const std::int64_t at : {22050, 2 * 22050, 3 * 22050})
            if (n >= at && n < at + 50) return kLoud;
        return kRest;
    };
    Start();
    fx.RunFor(4s);
    Stop();
    ASSERT_EQ(f.CurrentRide().NextRow(), 4);
    ASSERT_EQ(f.Ui().lapTable.RowCount(), 3);
    ASSERT_EQ(f.Ui().lapTable.Cell(0, 1), "7");

    fx.dialogs.answerYes = true;  // the change asks before it clears the passes
    GetParam().change(f);
    EXPECT_EQ(f.CurrentRide().NextRow(), 1);
    EXPECT_EQ(f.Ui().passLog.RowCount(), 5);
    for (int row = 1; row < 5; ++row) {
        EXPECT_EQ(f.Ui().passLog.Cell(0, row), "") << row;
        EXPECT_EQ(f.Ui().passLog.Cell(1, row), "") << row;
    }
    EXPECT_EQ(f.Ui().lapTable.RowCount(), 2);
    EXPECT_EQ(f.Ui().lapTable.ColCount(), 1);
    EXPECT_EQ(f.Ui().lapTable.Cell(0, 1), "");
    EXPECT_EQ(f.Ui().elapsedLabel.Caption(), "00:00:00");
    EXPECT_EQ(State(), Idle());
}

INSTANTIATE_TEST_SUITE_P(
    RunControl, RideLengthChange,
    ::testing::Values(RideChange{"TypedDigit", [](MainForm& f) { f.Ui().rideLengthEdit.TypeKey('0'); }},
                      RideChange{"Backspace", [](MainForm& f) { f.Ui().rideLengthEdit.TypeKey('\b'); }},
                      RideChange{"SpinnerUp", [](MainForm& f) { f.Ui().rideLengthSpinner.StepUp(); }},
                      RideChange{"SpinnerDown", [](MainForm& f) { f.Ui().rideLengthSpinner.StepDown(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunControl, TheRideLengthCannotChangeDuringARun) {
    Start();
    f.Ui().rideLengthEdit.TypeKey('5');
    f.Ui().rideLengthSpinner.StepUp();
    EXPECT_EQ(f.Ui().rideLengthEdit.Text(), "60");
}

// ---- A Start or an arming that fails changes nothing and leaves nothing open ----

// Everything a failed Start must leave as it was.
struct FormPicture {
    std::vector<std::string> controls;
    std::vector<std::string> timers;
    std::int32_t rideMinutes, paused, byAutostart, leftMin, leftHour;
    int progressMax;
    std::string label1, label3;
    bool captureOpen;
    std::vector<std::string_view> calls;

    static FormPicture Of(const test::FormFixture& fx) {
        const MainForm& f = *fx.form;
        FormPicture p;
        for (ui::Control* c : fx.form->Controls()) {
            std::string line = c->Name() + (c->Enabled() ? " enabled" : " disabled");
            if (c == &f.Ui().autostartBox) line += f.Ui().autostartBox.Checked() ? " checked" : " unchecked";
            p.controls.push_back(line);
        }
        for (const ui::Timer* t : {&f.Ui().countingTick, &f.Ui().secondTick, &f.Ui().displayTick,
                                   &f.Ui().detectorTick, &f.Ui().autostartWatch}) {
            p.timers.push_back(t->Name() +
                               (t->Enabled() ? " at " + std::to_string(t->NextDeadline().count()) : " off"));
        }
        p.rideMinutes = f.Clock().RideMinutes();
        p.paused = f.Run().Paused();
        p.byAutostart = f.Run().CaptureByAutostart();
        p.leftMin = f.Clock().State().leftMin;
        p.leftHour = f.Clock().State().leftHour;
        p.progressMax = f.Ui().rideProgress.Max();
        p.label1 = f.Ui().elapsedLabel.Caption();
        p.label3 = f.Ui().remainingLabel.Caption();
        p.captureOpen = f.Capture().IsOpen();
        p.calls = fx.device.calls;
        return p;
    }
    bool operator==(const FormPicture&) const = default;
};

struct FailedStart {
    const char* name;
    std::function<void(RunControl&)> from;
    const char* rideText;
    bool deviceRefuses;
    const char* error;
};

void PrintTo(const FailedStart& c, std::ostream* os) {
    *os << c.name;
}

class FailedStarts : public RunControl, public ::testing::WithParamInterface<FailedStart> {};

TEST_P(FailedStarts, ChangeNothingAndLeaveNothingOpen) {
    const FailedStart& c = GetParam();
    c.from(*this);
    f.Ui().rideLengthEdit.SetText(c.rideText);
    if (c.deviceRefuses) fx.device.refuseOpen = "устройство занято";
    const FormPicture before = FormPicture::Of(fx);
    const RunState state = State();

    Start();
    const std::size_t newCalls = fx.device.calls.size() - before.calls.size();
    FormPicture after = FormPicture::Of(fx);
    // A refused open asked the device once, and the device left nothing open.
    if (c.deviceRefuses) {
        EXPECT_EQ(newCalls, 1u);
        EXPECT_EQ(after.calls.back(), "Open");
        after.calls.pop_back();
    }
    EXPECT_EQ(after, before);
    EXPECT_EQ(State(), state);
    EXPECT_THAT(ErrorTexts(), ::testing::ElementsAre(c.error));

    // Nothing goes on behind the operator's back, and the next good Start opens one capture.
    fx.RunFor(3s);
    EXPECT_EQ(State(), state);
    fx.device.refuseOpen.reset();
    f.Ui().rideLengthEdit.SetText("60");
    const int opens = Count("Open");
    Start();
    EXPECT_EQ(State(), Running());
    EXPECT_EQ(Count("Open"), opens + (state.captureOpen ? 0 : 1));
    Stop();
    EXPECT_FALSE(fx.device.IsOpen());
    EXPECT_EQ(Count("Open"), Count("Close") + (c.deviceRefuses ? 1 : 0)) << "one open was refused";
}

const FailedStart kFailedStarts[] = {
    {"EmptyRideLength", FromIdle, "", false, "'' is not a valid integer value."},
    {"RideLengthBeyond32Bits", FromIdle, "2147483648", false, "'2147483648' is not a valid integer value."},
    {"ElevenDigits", FromIdle, "99999999999", false, "'99999999999' is not a valid integer value."},
    {"EmptyRideLengthAfterStop", FromStopped, "", false, "'' is not a valid integer value."},
    {"EmptyRideLengthWhileArmed", FromArmed, "", false, "'' is not a valid integer value."},
    {"DeviceRefuses", FromIdle, "60", true, "Нет звукового входа «fake»: устройство занято."},
    {"DeviceRefusesAfterStop", FromStopped, "60", true, "Нет звукового входа «fake»: устройство занято."},
};

INSTANTIATE_TEST_SUITE_P(RunControl, FailedStarts, ::testing::ValuesIn(kFailedStarts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunControl, ARideLengthAtTheTopOfThe32BitRangeStarts) {
    f.Ui().rideLengthEdit.SetText("2147483647");
    Start();
    EXPECT_EQ(State(), Running());
    EXPECT_EQ(f.Clock().RideMinutes(), 2147483647);
}

TEST_F(RunControl, ArmingADeviceThatCannotBeOpenedUnchecksTheBoxAndSaysWhy) {
    fx.device.refuseOpen = "устройство занято";
    ToggleAutostart();
    EXPECT_EQ(State(), Idle());
    EXPECT_THAT(ErrorTexts(), ::testing::ElementsAre("Нет звукового входа «fake»: устройство занято."));
    EXPECT_THAT(fx.device.calls, ::testing::ElementsAre("Open"));

    fx.device.refuseOpen.reset();
    ToggleAutostart();
    EXPECT_EQ(State(), Armed(0));
}

TEST_F(RunControl, AnAutostartOnABadRideLengthSaysWhyAndDisarms) {
    ToggleAutostart();
    f.Ui().rideLengthEdit.SetText("");
    fx.RunFor(200ms);
    sound = [](std::int64_t) { return kLoud; };
    fx.RunFor(100ms);
    EXPECT_THAT(ErrorTexts(), ::testing::ElementsAre("'' is not a valid integer value."));
    // As after an arming that failed: the box is clear, the capture closed, the watch on.
    EXPECT_EQ(State(), Idle());
    EXPECT_EQ(Count("Open"), 1);
    EXPECT_EQ(Count("Close"), 1);
    // Nothing goes on behind the operator's back.
    fx.RunFor(2s);
    EXPECT_EQ(ErrorTexts().size(), 1u);
    EXPECT_EQ(State(), Idle());
    EXPECT_EQ(Count("Open"), 1);

    // With a ride length, arming again and a sound start the ride.
    f.Ui().rideLengthEdit.SetText("60");
    sound = [](std::int64_t) { return kRest; };
    ToggleAutostart();
    SoundUntilRunning();
    EXPECT_EQ(State(), Running());
    CountsAFreshRide(*this);
}

// ---- Clicks that come while Stop's handshake waits for the buffer ----

struct HeldClick {
    const char* name;
    std::function<void(RunControl&)> from;
    // Ends the run or the arming; its handshake waits for the buffer.
    std::function<void(RunControl&)> close;
    std::vector<std::function<void(MainForm&)>> clicks;
    RunState after;
};

void PrintTo(const HeldClick& c, std::ostream* os) {
    *os << c.name;
}

void ClickStart(MainForm& f) {
    if (f.Ui().startButton.Enabled()) f.Ui().startButton.Click();
}
void ClickAutostart(MainForm& f) {
    f.Ui().autostartBox.UserClick();
}

void OperatorStops(RunControl& r) {
    r.Stop();
}
void ClockStops(RunControl& r) {
    ASSERT_TRUE(r.fx.loop.RunUntil([&r] { return r.closeDone; }, r.fx.clock.Now() + 2s));
}
void Disarms(RunControl& r) {
    r.ToggleAutostart();
}
void RunningOneMinute(RunControl& r) {
    r.f.Ui().rideLengthEdit.SetText("1");
    r.Start();
    r.fx.RunFor(59s);
}

class HeldClicks : public RunControl, public ::testing::WithParamInterface<HeldClick> {};

TEST_P(HeldClicks, RunInOrderOnceTheCloseIsDoneAndNeverReachTheDeviceBefore) {
    const HeldClick& c = GetParam();
    // The largest buffer: the handshake waits up to 231 ms.
    f.Ui().bufferSlider.SetPosition(10);
    c.from(*this);
    int servedInside = 0;
    std::vector<std::size_t> callsAtClick;
    ui::Nanos closeBegins{-1};
    std::size_t callsAtClose = 0;
    // Each click lands 1 ms, 2 ms, ... after the close began.
    auto onClose = [&] {
        closeBegins = fx.clock.Now();
        callsAtClose = fx.device.calls.size();
        for (std::size_t i = 0; i < c.clicks.size(); ++i) {
            fx.loop.PostAt(closeBegins + std::chrono::milliseconds(i + 1), [&, i] {
                if (f.Capture().Closing()) ++servedInside;
                c.clicks[i](f);
                callsAtClick.push_back(fx.device.calls.size());
            });
        }
    };
    auto stop = f.Ui().stopButton.OnClick;
    f.Ui().stopButton.OnClick = [&, stop] {
        onClose();
        stop();
        closeDone = true;
    };
    auto box = f.Ui().autostartBox.OnClick;
    f.Ui().autostartBox.OnClick = [&, box] {
        const bool closes = closeBegins.count() < 0 && !f.Ui().autostartBox.Checked();
        if (closes) onClose();
        box();
        if (closes) closeDone = true;
    };
    c.close(*this);
    fx.loop.ProcessMessages();
    ASSERT_GE(closeBegins.count(), 0);
    // Every click came while the close waited, and none of them touched the device.
    EXPECT_EQ(servedInside, static_cast<int>(c.clicks.size()));
    for (const std::size_t calls : callsAtClick) EXPECT_EQ(calls, callsAtClose);
    EXPECT_EQ(State(), c.after);
    // The device was opened and closed strictly in turn.
    std::string_view last = "Close";
    for (const std::string_view call : fx.device.calls) {
        if (call != "Open" && call != "Close") continue;
        EXPECT_NE(call, last);
        last = call;
    }
    EXPECT_TRUE(ErrorTexts().empty());
}

const HeldClick kHeldClicks[] = {
    {"StartInTheOperatorsStop", FromRunning, OperatorStops, {ClickStart}, Running()},
    {"StartInTheClocksStop", RunningOneMinute, ClockStops, {ClickStart}, Running()},
    {"ArmInTheOperatorsStop", FromRunning, OperatorStops, {ClickAutostart}, Armed(1)},
    {"ArmInTheClocksStop", RunningOneMinute, ClockStops, {ClickAutostart}, Armed(1)},
    {"ArmAndDisarmInTheStop", FromRunning, OperatorStops, {ClickAutostart, ClickAutostart}, Stopped()},
    {"ArmThenStartInTheStop", FromRunning, OperatorStops, {ClickAutostart, ClickStart}, Running()},
    {"StartTwiceInTheStop", FromRunning, OperatorStops, {ClickStart, ClickStart}, Running()},
    {"StartInTheDisarm", FromArmed, Disarms, {ClickStart}, Running()},
    {"ArmAgainInTheDisarm", FromArmed, Disarms, {ClickAutostart}, Armed(0)},
};

INSTANTIATE_TEST_SUITE_P(RunControl, HeldClicks, ::testing::ValuesIn(kHeldClicks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunControl, AHeldClickStillQueuedWhenTheFormIsGoneDoesNothing) {
    // Only the held click is to be left in the queue.
    f.Journal().SetEnabled(false);
    f.Ui().bufferSlider.SetPosition(10);
    Start();
    fx.RunFor(2s);
    bool clickedDuringTheClose = false;
    fx.loop.PostAt(fx.clock.Now() + 1ms, [&] {
        clickedDuringTheClose = f.Capture().Closing();
        f.Ui().startButton.Click();
    });
    fx.loop.Dispatch([&] { f.Ui().stopButton.Click(); });
    // The Start came while the close waited: it was held, and once the close was done it was posted to
    // run as a click of its own, after the Stop.
    ASSERT_TRUE(clickedDuringTheClose);
    ASSERT_EQ(State(), Stopped());
    ASSERT_TRUE(fx.loop.NextEventTime().has_value());
    const std::vector<std::string_view> calls = fx.device.calls;

    fx.form.reset();
    fx.loop.ProcessMessages();
    // Run on the form's remains, the click would have opened the device again or shown a box.
    EXPECT_EQ(fx.device.calls, calls);
    EXPECT_FALSE(fx.device.IsOpen());
    EXPECT_TRUE(fx.dialogs.boxes.empty());
    EXPECT_FALSE(fx.loop.NextEventTime().has_value());
}

TEST_F(RunControl, AHeldStartThatFailsChangesNothingAfterTheStop) {
    f.Ui().bufferSlider.SetPosition(10);
    Start();
    fx.RunFor(2s);
    fx.loop.PostAt(fx.clock.Now() + 1ms, [&] {
        fx.device.refuseOpen = "устройство занято";
        f.Ui().startButton.Click();
    });
    Stop();
    fx.loop.ProcessMessages();
    EXPECT_EQ(State(), Stopped());
    EXPECT_THAT(ErrorTexts(), ::testing::ElementsAre("Нет звукового входа «fake»: устройство занято."));
}

}  // namespace
}  // namespace korvane
