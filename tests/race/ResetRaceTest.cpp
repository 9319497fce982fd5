/*
 * Checks what a reset of the race clears, what it leaves, and when the user is asked first. The
 * first tests fill the form's tables, heard sound and clock by hand and press Reset. StoppedRace
 * instead streams clicks into a fake capture device so that two passes get stamped, and its two
 * checks describe a race kept and a race cleared; ResetAsks and CloseAsks run their rows on top of
 * it. The answer to a question is set in the fake dialogs before the action that asks it.
 */
#include "app/MainForm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "app/RideRestore.h"
#include "audio/FakeCaptureDevice.h"
#include "store/JournalContents.h"
#include "support/CaseNames.h"
#include "support/FakeDialogs.h"
#include "support/FormFixture.h"
#include "support/HeardSound.h"
#include "support/RideCells.h"
#include "ui/Clock.h"
#include "ui/EventLoop.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

constexpr std::int16_t kLoud = 20000;  // level 191: above every sensitivity's threshold
const char* const kResetQuestion = "Сбросить заезд? Все отсечки будут удалены.";

// A click on the line every second from 1 s on.
std::int16_t ClickEverySecond(std::int64_t n) {
    // n is a sample index at 22050 samples per second. Samples 22050 to 22099 are loud, then 44100
    // to 44149 and so on: a click of 50 samples, about 2.3 ms, at each whole second, with silence
    // before the first.
    return n >= 22050 && n % 22050 < 50 ? kLoud : 0;
}

TEST(ResetRace, OnTheInitialStateLeavesBothTablesAsAtStart) {
    test::FormFixture fx;
    MainForm& f = *fx.form;
    f.Ui().resetButton.Click();
    EXPECT_EQ(f.Ui().passLog.RowCount(), 5);
    // Cell takes the column first, then the row; row 0 holds the headings.
    EXPECT_EQ(f.Ui().passLog.Cell(0, 0), "Участник №");
    EXPECT_EQ(f.Ui().passLog.Cell(1, 0), "Время");
    EXPECT_EQ(f.Ui().lapTable.ColCount(), 1);
    EXPECT_EQ(f.Ui().lapTable.RowCount(), 2);
    EXPECT_EQ(f.Ui().lapTable.Cell(0, 0), "Участник №");
    EXPECT_EQ(f.Ui().lapTable.Cell(0, 1), "");
}

TEST(ResetRace, AfterARaceOfTenPassesEmptiesThePassLog) {
    test::FormFixture fx;
    // With passes in the log the reset asks first, so Yes has to be set before the click or
    // nothing would be cleared.
    fx.dialogs.answerYes = true;
    MainForm& f = *fx.form;
    for (int r = 1; r <= 10; ++r) {
        test::RideCells(f.CurrentRide()).SetCell(0, r, std::to_string(r));
        test::RideCells(f.CurrentRide()).SetCell(1, r, "00:00:0" + std::to_string(r % 10) + ":00");
    }
    test::RideCells(f.CurrentRide()).SetRowCount(14);
    // Row 11 is the first after the ten filled ones, so the reset has to bring the next row back
    // from 11 to 1.
    test::RideCells(f.CurrentRide()).ResumeAt(11);
    // 77 loud samples, 7 of them still pending, and a last sample of level 40.
    test::Hear(f.Heard(), 70, 900);
    f.Heard().Absorb();
    test::Hear(f.Heard(), 7, 4900);
    ASSERT_EQ(f.Heard().HitCount(), 77);
    ASSERT_EQ(f.Heard().Level(), 40);
    f.Clock().Restore({.elapsedSec = 12, .hundredths = 31.2});
    // Leaves the race paused, so that a Start would resume it. The reset must lift this, or the
    // next Start would carry on an old countdown.
    f.Run().Stopped();
    f.Ui().elapsedLabel.SetCaption("00:00:12");
    f.Ui().elapsedHundredthsLabel.SetCaption(":31");
    f.Ui().rideProgress.SetMax(3600);
    f.Ui().rideProgress.SetPosition(12);

    f.Ui().resetButton.Click();

    EXPECT_EQ(f.Ui().passLog.RowCount(), 5);
    // Goes to row 14 though the table now has 5 rows: cells outside the row count can keep their
    // text, and would show again when the log grows.
    for (int r = 1; r <= 14; ++r) {
        EXPECT_EQ(f.Ui().passLog.Cell(0, r), "") << r;
        EXPECT_EQ(f.Ui().passLog.Cell(1, r), "") << r;
    }
    EXPECT_EQ(f.CurrentRide().NextRow(), 1);
    EXPECT_EQ(f.Heard().HitCount(), 0);
    EXPECT_FALSE(f.Heard().Pending());
    EXPECT_EQ(f.Heard().Level(), 0);
    EXPECT_EQ(f.Clock().State().elapsedSec, 0);
    EXPECT_EQ(f.Clock().State().hundredths, 0.0);
    EXPECT_FALSE(f.Run().Paused());
    EXPECT_EQ(f.Ui().elapsedLabel.Caption(), "00:00:00");
    EXPECT_EQ(f.Ui().elapsedHundredthsLabel.Caption(), ":00");
    EXPECT_EQ(f.Ui().rideProgress.Position(), 0);
}

TEST(ResetRace, AfterThreeRidersAndFourLapsHiddenLapHeadersSurvive) {
    test::FormFixture fx;
    MainForm& f = *fx.form;
    LapTable& lap = f.Laps();
    // Two laps of three riders placed live, so that the live counts hold something.
    test::RideCells(f.CurrentRide()).SetRowCount(7);
    // Rows 1 to 6 go to riders 1, 2, 3, 1, 2, 3, which makes two laps each.
    for (int r = 1; r <= 6; ++r) {
        test::RideCells(f.CurrentRide()).SetCell(0, r, std::to_string(1 + (r - 1) % 3));
        test::RideCells(f.CurrentRide()).SetCell(1, r, "00:00:0" + std::to_string(r) + ":00");
        f.LiveLaps().PlaceLive(r);
    }
    ASSERT_EQ(f.LiveLaps().Live(), (LiveLapTable::Counts{3, true, 3}));
    // The table is now resized and filled by hand. With 4 rows the last one is row 3, so row 4
    // lies just below the table and row 5 one further down.
    lap.SetColCount(5);
    lap.SetRowCount(4);
    for (int c = 1; c <= 4; ++c) lap.SetCell(c, 0, "Круг " + std::to_string(c));
    for (int r = 1; r <= 3; ++r)
        for (int c = 0; c <= 4; ++c) lap.SetCell(c, r, "x");
    lap.SetCell(2, 4, "row below");
    lap.SetCell(0, 5, "two rows below");
    f.Clock().Restore({.leftMin = 17});
    f.Detector().StartDeadTime(4);

    f.Ui().resetButton.Click();

    EXPECT_EQ(lap.ColCount(), 1);
    EXPECT_EQ(lap.RowCount(), 2);
    // Row 4 is cleared although it lay below the last row, while row 5 and the headings of the now
    // hidden columns stay. The reset thus reaches one row past the row count.
    for (int r = 1; r <= 4; ++r)
        for (int c = 0; c <= 4; ++c) EXPECT_EQ(lap.Cell(c, r), "") << c << "," << r;
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(lap.Cell(c, 0), "Круг " + std::to_string(c));
    EXPECT_EQ(lap.Cell(0, 5), "two rows below");
    // The cells alone would not show this: the live table's own counts have to go back to their
    // defaults too.
    EXPECT_EQ(f.LiveLaps().Live(), LiveLapTable::Counts{});
    // Left for the next fresh start and the detector.
    EXPECT_EQ(f.Clock().State().leftMin, 17);
    EXPECT_EQ(f.Detector().DeadLeft(), 4);
}

TEST(ResetRace, EveryChangeOfTheRideLengthResetsTheRace) {
    test::FormFixture fx;
    fx.dialogs.answerYes = true;
    MainForm& f = *fx.form;
    // Stamps one pass, so that a next row going from 2 back to 1 proves a reset. A failing ASSERT
    // in a lambda leaves just the lambda, not the test.
    auto dirty = [&] {
        f.CurrentRide().Stamp(156, std::nullopt);
        ASSERT_EQ(f.CurrentRide().NextRow(), 2);
    };
    dirty();
    f.Ui().rideLengthEdit.TypeKey('5');
    EXPECT_EQ(f.Ui().passLog.Cell(1, 1), "");
    EXPECT_EQ(f.CurrentRide().NextRow(), 1);
    dirty();
    // The typed 5 made 605 of 60 and the backspace takes it back to 60, from where the spinner
    // steps by 5 to 65.
    f.Ui().rideLengthEdit.TypeKey('\b');
    EXPECT_EQ(f.CurrentRide().NextRow(), 1);
    dirty();
    f.Ui().rideLengthSpinner.StepUp();
    EXPECT_EQ(f.Ui().rideLengthEdit.Text(), "65");
    EXPECT_EQ(f.CurrentRide().NextRow(), 1);
    dirty();
    f.Ui().rideLengthEdit.TypeKey('x');  // dropped by the digit filter: no change, no reset
    EXPECT_EQ(f.CurrentRide().NextRow(), 2);
}

// ---- A reset that would clear stamped passes asks first ----

// Two passes stamped by the detector, the first of them rider 7's (typed ahead), and the race stopped.
struct StoppedRace : ::testing::Test {
    StoppedRace() {
        fx.device.Stream(ClickEverySecond);
        // At this setting two clicks a second apart are both stamped.
        f.Ui().deadTimeSlider.SetPosition(1);
        test::RideCells(f.CurrentRide()).SetCell(0, 1, "7");
        fx.loop.Dispatch([this] { f.Ui().startButton.Click(); });
        // 2.5 s hold the clicks at 1 s and 2 s and end before the one at 3 s: two passes, so the
        // next row is 3.
        fx.RunFor(2500ms);
        fx.loop.Dispatch([this] { f.Ui().stopButton.Click(); });
        fx.RunFor(100ms);
        // ASSERT macros return from the function and cannot be used in a constructor, so a wrong
        // start is reported by EXPECT and the test goes on.
        EXPECT_EQ(f.CurrentRide().NextRow(), 3);
        elapsed = f.Ui().elapsedLabel.Caption();
    }

    void ExpectTheRaceAsItWas() {
        EXPECT_EQ(f.CurrentRide().NextRow(), 3);
        EXPECT_TRUE(f.Run().Paused());
        EXPECT_EQ(f.Ui().passLog.Cell(0, 1), "7");
        EXPECT_FALSE(f.Ui().passLog.Cell(1, 2).empty());
        EXPECT_EQ(f.Ui().lapTable.Cell(0, 1), "7");
        EXPECT_EQ(f.Ui().elapsedLabel.Caption(), elapsed);
        // The field and the spinner both show the length, so a refusal has to put back the two of
        // them.
        EXPECT_EQ(f.Ui().rideLengthEdit.Text(), "60");
        EXPECT_EQ(f.Ui().rideLengthSpinner.Position(), 60);
        // Still the open ride's journal, to be offered after a crash.
        EXPECT_TRUE(f.Journal().IsOpen());
    }
    // `ride` is the text expected in the field. An accepted change stays, so a 5 typed after 60
    // leaves 605.
    void ExpectANewRace(const std::string& ride) {
        EXPECT_EQ(f.CurrentRide().NextRow(), 1);
        EXPECT_FALSE(f.Run().Paused());
        EXPECT_EQ(f.Ui().passLog.Cell(0, 1), "");
        EXPECT_EQ(f.Ui().passLog.Cell(1, 1), "");
        EXPECT_EQ(f.Ui().lapTable.Cell(0, 1), "");
        EXPECT_EQ(f.Ui().elapsedLabel.Caption(), "00:00:00");
        EXPECT_EQ(f.Ui().rideLengthEdit.Text(), ride);
        EXPECT_FALSE(f.Journal().IsOpen());
    }
    std::vector<test::FakeDialogs::Box> Questions() const {
        std::vector<test::FakeDialogs::Box> questions;
        // Other kinds of box, such as errors, are left out, so the counts in the tests are of
        // questions alone.
        for (const auto& box : fx.dialogs.boxes)
            if (box.kind == "question") questions.push_back(box);
        return questions;
    }

    test::FormFixture fx;
    // Refers into fx and so has to be declared after it: members are initialised in the order of
    // their declaration.
    MainForm& f = *fx.form;
    std::string elapsed;
};

struct ResetCase {
    const char* name;
    std::function<void(MainForm&)> change;
    // On a refusal `ride` is not looked at, as ExpectTheRaceAsItWas checks for 60 itself.
    bool yes;
    // The ride length the race has afterwards.
    const char* ride;
};

class ResetAsks : public StoppedRace, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(ResetAsks, AndDoesOnlyWhatTheAnswerSays) {
    const ResetCase& c = GetParam();
    fx.dialogs.answerYes = c.yes;
    // Processing the messages afterwards lets anything the change has posted, such as a second
    // question, turn up before the questions are counted.
    fx.loop.Dispatch([&] { c.change(f); });
    fx.loop.ProcessMessages();
    // Once, also when the refused length is put back.
    ASSERT_EQ(Questions().size(), 1u);
    EXPECT_EQ(Questions()[0].title, "Korvane v0.7");
    EXPECT_EQ(Questions()[0].text, kResetQuestion);
    // A stray Enter must not clear the race.
    EXPECT_TRUE(Questions()[0].noByDefault);
    if (c.yes) {
        ExpectANewRace(c.ride);
    } else {
        ExpectTheRaceAsItWas();
    }
}

INSTANTIATE_TEST_SUITE_P(
    ResetRace, ResetAsks,
    ::testing::Values(
        ResetCase{"ResetYes", [](MainForm& f) { f.Ui().resetButton.Click(); }, true, "60"},
        ResetCase{"ResetNo", [](MainForm& f) { f.Ui().resetButton.Click(); }, false, "60"},
        ResetCase{"TypedDigitYes", [](MainForm& f) { f.Ui().rideLengthEdit.TypeKey('5'); }, true, "605"},
        ResetCase{"TypedDigitNo", [](MainForm& f) { f.Ui().rideLengthEdit.TypeKey('5'); }, false, "60"},
        ResetCase{"BackspaceNo", [](MainForm& f) { f.Ui().rideLengthEdit.TypeKey('\b'); }, false, "60"},
        ResetCase{"SpinnerUpYes", [](MainForm& f) { f.Ui().rideLengthSpinner.StepUp(); }, true, "65"},
        ResetCase{"SpinnerDownNo", [](MainForm& f) { f.Ui().rideLengthSpinner.StepDown(); }, false, "60"}),
    [](const auto& info) { return std::string(info.param.name); });

struct CloseCase {
    const char* name;
    // Brings the stopped race to the state the window is closed in.
    std::function<void(test::FormFixture&)> before;
    // The question asked, or none.
    const char* question;
};

class CloseAsks : public StoppedRace, public ::testing::WithParamInterface<CloseCase> {};

// During a ride the window closes only on Yes, which Enter does not give; with nothing to lose it closes
// without a word.
TEST_P(CloseAsks, DuringARideOnly) {
    const CloseCase& c = GetParam();
    // Rows that reset first do so on a race with passes, which asks. Yes lets the reset through,
    // and clearing the boxes keeps that question out of the counts below.
    fx.dialogs.answerYes = true;
    c.before(fx);
    fx.dialogs.boxes.clear();
    // No comes first, then Yes. The boxes are not cleared in between, so the number of questions
    // goes from 1 to 2.
    for (const bool yes : {false, true}) {
        fx.dialogs.answerYes = yes;
        bool agreed = false;
        fx.loop.Dispatch([&] { agreed = f.CloseAgreed(); });
        // An empty string stands for no question: closing is then agreed whatever the answer is
        // set to, and no box of any kind may appear.
        if (!*c.question) {
            EXPECT_TRUE(agreed);
            EXPECT_TRUE(fx.dialogs.boxes.empty());
            continue;
        }
        EXPECT_EQ(agreed, yes);
        ASSERT_EQ(Questions().size(), yes ? 2u : 1u);
        EXPECT_EQ(Questions().back().text, c.question);
        EXPECT_TRUE(Questions().back().noByDefault);
    }
    // Asking threw nothing away.
    if (*c.question) {
        // At least 3 and not exactly 3, since in the running case a further click can be stamped
        // while the ride goes on.
        EXPECT_GE(f.CurrentRide().NextRow(), 3);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ResetRace, CloseAsks,
    ::testing::Values(CloseCase{"Stopped", [](test::FormFixture&) {},
                                "Заезд остановлен, но не сброшен. Закрыть программу?"},
                      CloseCase{"Running",
                                [](test::FormFixture& fx) {
                                    fx.loop.Dispatch([&] { fx.form->Ui().startButton.Click(); });
                                    fx.RunFor(500ms);
                                },
                                "Заезд идёт. Закрыть программу? Хронометраж остановится."},
                      CloseCase{"AfterReset",
                                [](test::FormFixture& fx) {
                                    fx.loop.Dispatch([&] { fx.form->Ui().resetButton.Click(); });
                                },
                                ""},
                      CloseCase{"ArmedAfterReset",
                                [](test::FormFixture& fx) {
                                    // Silence replaces the clicks first; otherwise one of them
                                    // could start the armed race, and the window would be closed
                                    // during a ride.
                                    fx.device.Stream([](std::int64_t) { return std::int16_t{0}; });
                                    fx.loop.Dispatch([&] { fx.form->Ui().resetButton.Click(); });
                                    fx.loop.Dispatch([&] { fx.form->Ui().autostartBox.UserClick(); });
                                    fx.RunFor(200ms);
                                    EXPECT_EQ(fx.form->Run().CurrentState(), RunControl::State::Armed);
                                },
                                ""}),
    [](const auto& info) { return std::string(info.param.name); });

// After a refused change the race goes on where it stopped, and the next change asks again.
TEST_F(StoppedRace, ARefusedChangeLeavesTheRaceToGoOn) {
    fx.loop.Dispatch([this] { f.Ui().rideLengthEdit.TypeKey('5'); });
    fx.loop.Dispatch([this] { f.Ui().startButton.Click(); });
    // 1.5 s bring one more click, so the next row goes from 3 to 4 on top of the two passes kept.
    fx.RunFor(1500ms);
    EXPECT_EQ(f.CurrentRide().NextRow(), 4);
    // The refused digit must not have reached the clock, which would then read 605.
    EXPECT_EQ(f.Clock().RideMinutes(), 60);
    EXPECT_NE(f.Ui().elapsedLabel.Caption(), "00:00:00");
    fx.loop.Dispatch([this] { f.Ui().stopButton.Click(); });
    fx.dialogs.answerYes = true;
    fx.loop.Dispatch([this] { f.Ui().rideLengthSpinner.StepUp(); });
    // One question for the refused digit and one for the spinner; resuming and stopping the race
    // asked nothing.
    EXPECT_EQ(Questions().size(), 2u);
    ExpectANewRace("65");
}

TEST(ResetWithoutPasses, AsksNothing) {
    test::FormFixture fx;
    MainForm& f = *fx.form;
    // Numbers typed ahead are no stamped passes.
    test::RideCells(f.CurrentRide()).SetCell(0, 1, "7");
    f.Ui().resetButton.Click();
    f.Ui().rideLengthSpinner.StepUp();
    EXPECT_TRUE(fx.dialogs.boxes.empty());
    EXPECT_EQ(f.Ui().passLog.Cell(0, 1), "");
    EXPECT_EQ(f.Ui().rideLengthEdit.Text(), "65");
}

// A restore writes the ride's length into the field before it brings the passes back: nothing to ask.
TEST(ResetWithoutPasses, ARestoreAsksNothingAndItsPassesAreAskedFor) {
    test::FormFixture fx;
    MainForm& f = *fx.form;
    JournalContents j;
    j.valid = true;
    j.settings = JournalContents::Settings{45, 0, 8, 10, false};
    // The first cell is column 1 of row 1, the time; the second is column 0, the rider's number.
    // With one pass in the log, `passRow` is the row after it.
    j.cells = {{true, 1, 1, "00:00:01:09", 1.09, {}, false, {}}, {false, 0, 1, "7", 0.0, {}, false, {}}};
    j.passes = 1;
    j.passRow = 2;
    RestoreRide(f, j, std::nullopt);
    EXPECT_TRUE(fx.dialogs.boxes.empty());
    EXPECT_EQ(f.Ui().rideLengthEdit.Text(), "45");
    EXPECT_EQ(f.Ui().passLog.Cell(1, 1), "00:00:01:09");

    // The backspace turns 45 into 4, a change of length with a pass in the log, so this one asks.
    // The answer is not Yes here, and 45 comes back.
    f.Ui().rideLengthEdit.TypeKey('\b');
    ASSERT_EQ(fx.dialogs.boxes.size(), 1u);
    EXPECT_EQ(fx.dialogs.boxes[0].text, kResetQuestion);
    EXPECT_EQ(f.Ui().rideLengthEdit.Text(), "45");
    EXPECT_EQ(f.Ui().passLog.Cell(0, 1), "7");
}

// A question that stays open while the sound goes on, as the operator thinks it over.
class SlowDialogs : public test::FakeDialogs {
  public:
    bool AskYesNo(const std::string& title, const std::string& text) override {
        // Runs inside the call and before the answer, the way a modal box lets messages through
        // while it waits.
        if (whileOpen) whileOpen();
        return FakeDialogs::AskYesNo(title, text);
    }
    std::function<void()> whileOpen;
};

// The autostart watch waits while the question is open: the race it asks about must not start under it.
TEST(ResetQuestion, NoSoundStartsTheRaceWhileItIsOpen) {
    ui::SimClock clock;
    ui::EventLoop loop(clock);
    SlowDialogs dialogs;
    audio::FakeCaptureDevice device(loop);
    // Built by hand, as the dialogs have to be SlowDialogs. The form is declared after the loop,
    // dialogs and device it uses, so it is destroyed before them.
    MainForm f(FormEnv{loop, dialogs, device});
    loop.SetErrorSink([&](const std::string& text) { dialogs.ShowError("", text); });
    f.OnCreate();
    // The condition is never true, so the run ends by time alone, `span` after the present
    // simulated time.
    auto runFor = [&](ui::Nanos span) { loop.RunUntil([] { return false; }, clock.Now() + span); };
    device.Stream(ClickEverySecond);
    f.Ui().deadTimeSlider.SetPosition(1);
    loop.Dispatch([&] { f.Ui().startButton.Click(); });
    // Long enough for the click at 1 s but not the one at 2 s, so a single pass is stamped.
    runFor(1500ms);
    loop.Dispatch([&] { f.Ui().stopButton.Click(); });
    ASSERT_EQ(f.CurrentRide().NextRow(), 2);

    // Armed, and the line goes loud for good while the operator is asked.
    loop.Dispatch([&] { f.Ui().autostartBox.SetChecked(true); });
    // With sound this loud throughout, a watch still running would start the race well within the
    // half second below.
    device.Stream([](std::int64_t) { return kLoud; });
    bool startedWhileOpen = false;
    dialogs.whileOpen = [&] {
        // Runs the event loop from within the question, so timers and sound go on. An enabled
        // one-second tick afterwards would mean that a race had started.
        runFor(500ms);
        startedWhileOpen = f.Ui().secondTick.Enabled();
    };
    dialogs.answerYes = true;
    loop.Dispatch([&] { f.Ui().resetButton.Click(); });
    EXPECT_FALSE(startedWhileOpen);
    EXPECT_EQ(f.CurrentRide().NextRow(), 1);
    // The watch is back once the question is answered.
    EXPECT_TRUE(f.Ui().autostartWatch.Enabled());
}

}  // namespace
}  // namespace korvane
