#include <gtest/gtest.h>

#include <cstdio>

#include "audio/LevelMeter.h"
#include "results/PassDetector.h"
#include "support/CaseNames.h"
#include "support/FormFixture.h"
#include "support/HeardSound.h"
#include "support/RideCells.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

std::string Two(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}
// What the clock displays show at detector tick n (counted over every run of the test).
std::string ElapsedText(int tick) {
    return "00:" + Two(tick / 60) + ":" + Two(tick % 60);
}
std::string HundredthsText(int tick) {
    return ":" + Two(tick * 7 % 100);
}

// The form with its detector timer, in simulated time. The level meter is played by buffers that
// complete inside a given window (window n lies between ticks n - 1 and n of the current run), each
// leaving its loud samples and its last sample (and that sample's level), the clock by captions set
// before each tick. Every tick is checked: the signal lamp shows whether the count had
// moved, the pass lamp whether a pass was stamped, the stamp is the clock's text, and four free rows
// stay below the next one.
class Rig {
  public:
    Rig(int dead, bool filter, std::int16_t restSample) : f(*fx.form) {
        f.Ui().deadTimeSlider.SetPosition(dead);
        f.Ui().lengthFilterBox.SetChecked(filter);
        test::Hear(f.Heard(), 0, restSample);
        f.Ui().detectorTick.OnTimer = [this] { Tick(); };
    }

    void Start() {
        f.Ui().autostartWatch.SetEnabled(false);
        f.Ui().detectorTick.SetEnabled(true);
        base_ = fx.clock.Now();
    }
    void Stop() {
        f.Ui().detectorTick.SetEnabled(false);
        f.Ui().autostartWatch.SetEnabled(true);
    }
    void Run(int ticks) { fx.RunFor(ticks * 100ms); }

    // A capture buffer completing in the given window of the current run: its loud samples and its
    // last sample.
    void Buffer(int window, int hits, std::int16_t last) {
        At(window, [this, hits, last] { test::Hear(f.Heard(), hits, last); });
    }
    void Tone(int from, int to, std::int16_t last) {
        for (int w = from; w <= to; ++w) Buffer(w, 50, last);
    }
    void At(int window, std::function<void()> action) {
        fx.loop.PostAt(base_ + window * 100ms - 50ms, std::move(action));
    }

    test::FormFixture fx;
    MainForm& f;
    int tick = 0;
    std::vector<int> passes;
    std::vector<int> signals;

  private:
    void Tick() {
        ++tick;
        SCOPED_TRACE(testing::Message() << "tick " << tick);
        f.Ui().elapsedLabel.SetCaption(ElapsedText(tick));
        f.Ui().elapsedHundredthsLabel.SetCaption(HundredthsText(tick));
        f.Clock().RestoreShown(ParsePassTime(ElapsedText(tick) + HundredthsText(tick)).value_or(0));
        const int row = f.CurrentRide().NextRow();
        const std::string number = f.Ui().passLog.Cell(0, row);
        const bool moved = f.Heard().Pending();

        f.OnDetectorTick();

        const bool passed = f.CurrentRide().NextRow() != row;
        EXPECT_EQ(f.Ui().signalLamp.Checked(), moved);
        EXPECT_EQ(f.Ui().passLamp.Checked(), passed);
        EXPECT_EQ(f.Ui().passLog.RowCount(), f.CurrentRide().NextRow() + 4);
        if (passed) {
            EXPECT_EQ(f.CurrentRide().NextRow(), row + 1);
            EXPECT_EQ(f.Ui().passLog.Cell(1, row), ElapsedText(tick) + HundredthsText(tick));
            EXPECT_EQ(f.Ui().passLog.Cell(0, row), number);
            passes.push_back(tick);
        } else {
            EXPECT_EQ(f.Ui().passLog.Cell(1, row), "");
        }
        if (moved) signals.push_back(tick);
    }

    ui::Nanos base_{0};
};

std::vector<int> Every(int first, int step, int last) {
    std::vector<int> v;
    for (int t = first; t <= last; t += step) v.push_back(t);
    return v;
}

constexpr std::int16_t kLoud = 4900;    // a last sample far from either rest: level 40
constexpr std::int16_t kQuiet = 1000;   // a last sample near +900: level 1
constexpr std::int16_t kAtZero = 0;     // an input resting at 0: level 9, quiet too
constexpr std::int16_t kOffset = -500;  // an input resting away from both: level 14

class DeadTime : public ::testing::TestWithParam<int> {};

TEST_P(DeadTime, LongToneWithoutFilterPassesEveryDPlusOneTicks) {
    const int d = GetParam();
    Rig rig(d, false, kQuiet);
    rig.Start();
    rig.Tone(1, 60, kLoud);
    rig.Run(60);
    EXPECT_EQ(rig.passes, Every(1, d + 1, 60));
    EXPECT_EQ(rig.signals, Every(1, 1, 60));
}

TEST_P(DeadTime, LongToneWithFilterPassesOnce) {
    Rig rig(GetParam(), true, kQuiet);
    rig.Start();
    rig.Tone(5, 40, kLoud);
    rig.Buffer(41, 0, kQuiet);
    rig.Run(60);
    EXPECT_EQ(rig.passes, std::vector<int>{5});
}

INSTANTIATE_TEST_SUITE_P(D, DeadTime, ::testing::Range(1, 11),
                         [](const auto& info) { return "D" + std::to_string(info.param); });

// Two competitors 0.3 s apart, each a short click whose buffer ends quiet.
class TwoClicks : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(TwoClicks, SecondGetsItsOwnPassOnlyForShortDeadTimes) {
    const auto [d, filter] = GetParam();
    Rig rig(d, filter, kQuiet);
    rig.Start();
    rig.Buffer(5, 30, kQuiet);
    rig.Buffer(8, 30, kQuiet);
    rig.Run(20);
    EXPECT_EQ(rig.passes, (d <= 2 ? std::vector<int>{5, 8} : std::vector<int>{5}));
}

INSTANTIATE_TEST_SUITE_P(D, TwoClicks, ::testing::Combine(::testing::Range(1, 11), ::testing::Bool()),
                         [](const auto& info) {
                             return "D" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "Filter" : "NoFilter");
                         });

// The input rests at one reading and one click arrives with its buffer ending on the same reading.
struct Rest {
    const char* name;
    std::int16_t sample;
    bool quiet;
};

class QuietBand : public ::testing::TestWithParam<Rest> {};

TEST_P(QuietBand, FilterLetsAClickThroughOnlyFromAQuietRest) {
    const Rest& r = GetParam();
    Rig rig(1, true, r.sample);
    rig.Start();
    rig.Buffer(5, 30, r.sample);
    rig.Run(15);
    EXPECT_EQ(rig.passes, (r.quiet ? std::vector<int>{5} : std::vector<int>{}));
    // Held back, the hits keep the signal lamp lit.
    EXPECT_EQ(rig.signals, (r.quiet ? std::vector<int>{5} : Every(5, 1, 15)));
}

TEST_P(QuietBand, WithoutFilterEveryRestPasses) {
    const Rest& r = GetParam();
    Rig rig(1, false, r.sample);
    rig.Start();
    rig.Buffer(5, 30, r.sample);
    rig.Run(15);
    EXPECT_EQ(rig.passes, std::vector<int>{5});
}

const auto kRests = ::testing::Values(
    // Near +900: levels 0 to 3, that is 550 to 1250.
    Rest{"At900", 900, true}, Rest{"Plus550", 550, true}, Rest{"Plus549", 549, false},
    Rest{"Plus1250", 1250, true}, Rest{"Plus1251", 1251, false},
    // Near 0: the quotient, rounded half to even, within -3 to 3, that is -349 to 349.
    Rest{"AtZero", 0, true}, Rest{"Plus349", 349, true}, Rest{"Plus350", 350, false},
    Rest{"Minus349", -349, true}, Rest{"Minus350", -350, false}, Rest{"Plus450", 450, false},
    Rest{"Minus500", kOffset, false}, Rest{"FullScaleUp", 32767, false},
    Rest{"FullScaleDown", -32768, false});

INSTANTIATE_TEST_SUITE_P(Rest, QuietBand, kRests,
                         [](const auto& info) { return std::string(info.param.name); });

// The filter's reading alone: a sample's own level, and levels no sample gives with a sample far from
// both rests (compared as signed numbers).
struct Reading {
    const char* name;
    std::int32_t level;
    std::int16_t sample;
    bool quiet;
};

class QuietReadings : public ::testing::TestWithParam<Reading> {};

TEST_P(QuietReadings, AreNearEitherRest) {
    const Reading& r = GetParam();
    EXPECT_EQ(QuietReading(r.level, r.sample), r.quiet);
}

Reading OfSample(const char* name, std::int16_t sample, bool quiet) {
    return {name, SampleLevel(sample), sample, quiet};
}

INSTANTIATE_TEST_SUITE_P(
    Reading, QuietReadings,
    ::testing::Values(OfSample("At900", 900, true), OfSample("Plus549", 549, false),
                      OfSample("Plus1250", 1250, true), OfSample("Plus1251", 1251, false),
                      OfSample("Plus349", 349, true), OfSample("Plus350", 350, false),
                      OfSample("Minus349", -349, true), OfSample("Minus350", -350, false),
                      OfSample("FullScaleDown", -32768, false), Reading{"LevelMinus1", -1, -20000, false},
                      Reading{"Level1000", 1000, -20000, false}, Reading{"Level3FarSample", 3, -20000, true},
                      Reading{"Level4FarSample", 4, -20000, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A script of buffers and control changes over one run.
struct Event {
    int window;
    int hits = 0;
    std::int16_t last = 0;
    int dead = 0;     // when not 0: the dead-time slider is set to it
    int filter = -1;  // when 0 or 1: the filter switch is set to it
    bool isBuffer = true;
};
Event Buf(int window, int hits, std::int16_t last) {
    return {window, hits, last};
}
Event SetDead(int window, int d) {
    return {window, 0, 0, d, -1, false};
}
Event SetFilter(int window, bool on) {
    return {window, 0, 0, 0, on ? 1 : 0, false};
}
std::vector<Event> ToneEvents(int from, int to, std::int16_t last) {
    std::vector<Event> v;
    for (int w = from; w <= to; ++w) v.push_back(Buf(w, 50, last));
    return v;
}
std::vector<Event> Cat(std::vector<Event> a, const std::vector<Event>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Script {
    const char* name;
    int dead;
    bool filter;
    std::int16_t restSample;
    std::vector<Event> events;
    std::vector<int> passes;
};
void PrintTo(const Script& s, std::ostream* os) {
    *os << s.name;
}

class Scripted : public ::testing::TestWithParam<Script> {};

TEST_P(Scripted, Passes) {
    const Script& s = GetParam();
    Rig rig(s.dead, s.filter, s.restSample);
    rig.Start();
    for (const Event& e : s.events) {
        if (e.isBuffer) {
            rig.Buffer(e.window, e.hits, e.last);
        } else {
            rig.At(e.window, [&rig, e] {
                if (e.dead != 0) rig.f.Ui().deadTimeSlider.SetPosition(e.dead);
                if (e.filter >= 0) rig.f.Ui().lengthFilterBox.SetChecked(e.filter == 1);
            });
        }
    }
    rig.Run(30);
    EXPECT_EQ(rig.passes, s.passes);
}

// The same script with nothing but the counters and the detector: the buffers of window n are metered
// just before tick n, and the controls are the settings of each tick.
TEST_P(Scripted, PassesWithTheDetectorAlone) {
    const Script& s = GetParam();
    HitCounters heard;
    test::Hear(heard, 0, s.restSample);
    PassDetector detector;
    PassDetector::Settings settings{s.dead, s.filter};
    std::vector<int> passes;
    for (int tick = 1; tick <= 30; ++tick) {
        for (const Event& e : s.events) {
            if (e.window != tick) continue;
            if (e.isBuffer) test::Hear(heard, e.hits, e.last);
            if (e.dead != 0) settings.deadTicks = e.dead;
            if (e.filter >= 0) settings.lengthFilter = e.filter == 1;
        }
        const bool pending = heard.Pending();
        const PassDetector::Verdict verdict = detector.OnTick(heard, settings);
        EXPECT_EQ(verdict.heard, pending) << "tick " << tick;
        if (verdict.stamped) {
            EXPECT_FALSE(heard.Pending()) << "tick " << tick;
            passes.push_back(tick);
        }
    }
    EXPECT_EQ(passes, s.passes);
}

// The dead time an autostart starts absorbs what its sound still sends, also at the tick it runs out;
// the lamp still shows it.
TEST(PassDetectorAlone, AnAutostartsDeadTimeAbsorbsTheRestOfItsSound) {
    HitCounters heard;
    PassDetector detector;
    const PassDetector::Settings settings{10, false};
    test::Hear(heard, 30, kQuiet);
    heard.Absorb();
    detector.StartDeadTime(2);
    std::vector<std::pair<bool, bool>> verdicts;
    for (int tick = 1; tick <= 3; ++tick) {
        test::Hear(heard, 5, kQuiet);
        const PassDetector::Verdict v = detector.OnTick(heard, settings);
        verdicts.emplace_back(v.heard, v.stamped);
    }
    EXPECT_EQ(verdicts, (std::vector<std::pair<bool, bool>>{{true, false}, {true, false}, {true, true}}));
    EXPECT_EQ(detector.DeadLeft(), 10);
}

// Tone over windows 5..10, then the input reads quiet again from window 11.
const std::vector<Event> kToneThenQuiet = Cat(ToneEvents(5, 10, kLoud), {Buf(11, 0, kQuiet)});

INSTANTIATE_TEST_SUITE_P(
    Cases, Scripted,
    ::testing::Values(
        Script{"NoHitsNoPass", 1, false, kQuiet, {}, {}},
        Script{"HitsInsideTheDeadTimeAreAbsorbed",
               3,
               false,
               kQuiet,
               {Buf(2, 5, 1), Buf(3, 5, 1), Buf(5, 5, 1)},
               {2}},
        Script{"HitsInTheWindowWhereTheDeadTimeEndsAreAbsorbed",
               3,
               false,
               kQuiet,
               {Buf(2, 5, 1), Buf(5, 5, 1), Buf(6, 5, 1)},
               {2, 6}},
        Script{"DeadTimeInForceIsTheSlidersAtThePass",
               5,
               false,
               kQuiet,
               Cat(ToneEvents(1, 20, kLoud), {SetDead(3, 1)}),
               {1, 7, 9, 11, 13, 15, 17, 19}},
        // With the filter, the tone's last loud reading blocks two more ticks.
        Script{"ClickOneWindowAfterToneIsLost",
               1,
               true,
               kQuiet,
               Cat(kToneThenQuiet, {Buf(11, 30, kQuiet)}),
               {5}},
        Script{"ClickTwoWindowsAfterToneIsLost",
               1,
               true,
               kQuiet,
               Cat(kToneThenQuiet, {Buf(12, 30, kQuiet)}),
               {5}},
        Script{"ClickThreeWindowsAfterTonePasses",
               1,
               true,
               kQuiet,
               Cat(kToneThenQuiet, {Buf(13, 30, kQuiet)}),
               {5, 13}},
        // An input resting away from both quiet places holds every pass back until a tick reads quiet;
        // the reading of tick n lifts the block for tick n + 2 and throws away what was pending.
        Script{"LoudRestHoldsPassesBack", 1, true, kOffset, {Buf(3, 30, kOffset), Buf(15, 30, kOffset)}, {}},
        Script{"QuietReadingThrowsPendingHitsAway",
               1,
               true,
               kOffset,
               {Buf(3, 30, kOffset), Buf(10, 0, kQuiet)},
               {}},
        Script{"ClickRightAfterTheQuietReadingIsLost",
               1,
               true,
               kOffset,
               {Buf(3, 30, kOffset), Buf(10, 0, kQuiet), Buf(11, 30, kQuiet)},
               {}},
        Script{"ClickTwoTicksAfterTheQuietReadingPasses",
               1,
               true,
               kOffset,
               {Buf(3, 30, kOffset), Buf(10, 0, kAtZero), Buf(12, 30, kAtZero)},
               {12}},
        Script{"ClearingTheFilterLetsPendingHitsPassAtTheSecondTick",
               1,
               true,
               kOffset,
               {Buf(3, 30, kOffset), SetFilter(7, false)},
               {8}},
        // Switched on, the filter first decides from what it read when it was last on: quiet at start.
        Script{"FilterSwitchedOnFirstDecidesFromItsOldReading",
               1,
               false,
               kOffset,
               {SetFilter(3, true), Buf(4, 30, kOffset)},
               {4}},
        Script{"FilterSwitchedOnThenBlocksOnTheLoudRest",
               1,
               false,
               kOffset,
               {SetFilter(3, true), Buf(5, 30, kOffset)},
               {}},
        // An input resting at 0, as a sound card's does: each click passes, and a tone passes once.
        Script{"ClicksOnAZeroRestPass", 1, true, kAtZero, {Buf(3, 30, kAtZero), Buf(8, 30, kAtZero)}, {3, 8}},
        Script{"ToneOnAZeroRestPassesOnce",
               1,
               true,
               kAtZero,
               Cat(ToneEvents(5, 10, kLoud), {Buf(11, 0, kAtZero), Buf(15, 30, kAtZero)}),
               {5, 15}}),
    [](const auto& info) { return std::string(info.param.name); });

// What lies between a Stop, whose last buffer leaves hits pending, and the next Start.
enum class Between { kNothing, kReset, kDeadTimeLeft, kFilterHolds };

class StopStart : public ::testing::TestWithParam<Between> {};

TEST_P(StopStart, PendingHitsRegisterAtTheFirstTickAfterStart) {
    const Between between = GetParam();
    const bool filter = between == Between::kFilterHolds;
    Rig rig(between == Between::kDeadTimeLeft ? 10 : 1, filter, kQuiet);
    rig.Start();
    if (between == Between::kDeadTimeLeft) rig.Buffer(4, 30, kQuiet);
    if (filter) rig.Tone(2, 5, kLoud);
    rig.Run(5);
    rig.Stop();
    const std::vector<int> before = rig.passes;
    test::Hear(rig.f.Heard(), 7, filter ? kLoud : kQuiet);  // the last buffer of the stop handshake
    if (between == Between::kReset) rig.f.Ui().resetButton.Click();
    rig.Run(20);
    ASSERT_EQ(rig.tick, 5);
    rig.Start();
    rig.Run(5);
    std::vector<int> expected = before;
    if (between == Between::kNothing) expected.push_back(6);
    EXPECT_EQ(rig.passes, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StopStart,
                         ::testing::Values(Between::kNothing, Between::kReset, Between::kDeadTimeLeft,
                                           Between::kFilterHolds),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Between::kNothing:
                                     return "Nothing";
                                 case Between::kReset:
                                     return "Reset";
                                 case Between::kDeadTimeLeft:
                                     return "DeadTimeLeft";
                                 case Between::kFilterHolds:
                                     return "FilterHolds";
                             }
                             return "";
                         });

// A dead time of 5 after a pass at tick 1, cut by a Stop after k ticks of it, runs on after Start: the
// next pass of a steady signal comes at the same tick count whatever k is.
class DeadTimeAcrossStop : public ::testing::TestWithParam<int> {};

TEST_P(DeadTimeAcrossStop, RunsOnFromWhereItStood) {
    const int k = GetParam();
    Rig rig(5, false, kQuiet);
    rig.Start();
    rig.Tone(1, 1 + k, kLoud);
    rig.Run(1 + k);
    rig.Stop();
    EXPECT_EQ(rig.f.Detector().DeadLeft(), 5 - k);
    rig.Run(30);
    rig.Start();
    rig.Tone(1, 12 - k, kLoud);
    rig.Run(12 - k);
    EXPECT_EQ(rig.passes, (std::vector<int>{1, 7, 13}));
}

INSTANTIATE_TEST_SUITE_P(K, DeadTimeAcrossStop, ::testing::Range(0, 5),
                         [](const auto& info) { return "After" + std::to_string(info.param); });

TEST(PassDetector, StampsTheRowWithItsTypedNumberAndLetsTheLapTableFollow) {
    Rig rig(1, false, kQuiet);
    test::RideCells(rig.f.CurrentRide()).SetCell(0, 1, "12");
    test::RideCells(rig.f.CurrentRide()).SetCell(0, 3, "12");
    rig.Start();
    rig.Buffer(2, 5, kQuiet);
    rig.Buffer(4, 5, kQuiet);
    rig.Buffer(6, 5, kQuiet);
    rig.Run(8);
    ASSERT_EQ(rig.passes, (std::vector<int>{2, 4, 6}));
    EXPECT_EQ(rig.f.Ui().passLog.Cell(0, 2), "");
    const ui::StringGrid& lap = rig.f.Ui().lapTable;
    EXPECT_EQ(lap.ColCount(), 3);
    EXPECT_EQ(lap.RowCount(), 2);
    EXPECT_EQ(lap.Cell(0, 1), "12");
    EXPECT_EQ(lap.Cell(1, 1), ElapsedText(2) + HundredthsText(2));
    EXPECT_EQ(lap.Cell(2, 1), ElapsedText(6) + HundredthsText(6));
}

}  // namespace
}  // namespace korvane
