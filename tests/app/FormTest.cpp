/*
 * Holds the main form to what it shows and accepts while no ride runs: its starting state, the
 * slider readouts, the ride length's key filter and spinner, the page tabs and the notes. Each
 * test builds its own FormFixture, so no state passes from one to the next, and acts on the
 * controls through Ui() or on the form's handler directly. None of them runs the event loop, so
 * the captions, texts and visibility checked here must be up to date when the call returns; an
 * update queued for later would fail them.
 */
#include <gtest/gtest.h>

#include <set>

#include "support/FormFixture.h"

namespace korvane {
namespace {

TEST(Form, StartsInItsIdleState) {
    test::FormFixture fx;
    MainForm& f = *fx.form;
    EXPECT_EQ(f.Ui().Window.Caption(), "Korvane v0.7");
    EXPECT_EQ(f.Ui().App.Title(), "Korvane v0.7");
    EXPECT_FALSE(f.Ui().stopButton.Enabled());
    for (ui::Control* c : f.Controls()) {
        // Stop is the one control without a use before a ride has started, so it alone is left out
        // of the check.
        if (c != &f.Ui().stopButton) {
            EXPECT_TRUE(c->Enabled()) << c->Name();
        }
    }
    EXPECT_EQ(f.Ui().bufferReadout.Caption(), "10");
    EXPECT_EQ(f.Ui().sensitivityReadout.Caption(), "8");
    EXPECT_EQ(f.Ui().deadTimeReadout.Caption(), "1");
    EXPECT_EQ(f.Ui().rideLengthEdit.Text(), "60");
    // Autostart is not armed: its watch sleeps, so an idle window does not wake.
    EXPECT_FALSE(f.Ui().autostartWatch.Enabled());
    EXPECT_FALSE(f.Ui().secondTick.Enabled() || f.Ui().detectorTick.Enabled() ||
                 f.Ui().displayTick.Enabled() || f.Ui().countingTick.Enabled());
    EXPECT_EQ(f.Ui().elapsedLabel.Caption(), "00:00:00");
    EXPECT_EQ(f.Ui().remainingLabel.Caption(), "00:00:00");
    EXPECT_EQ(f.Ui().elapsedHundredthsLabel.Caption(), ":00");
    EXPECT_EQ(f.Ui().remainingHundredthsLabel.Caption(), ":00");
    EXPECT_EQ(f.Ui().rideProgress.Position(), 0);
    EXPECT_FALSE(f.Ui().passLamp.Checked() || f.Ui().signalLamp.Checked() || f.Ui().autostartBox.Checked());
    EXPECT_EQ(f.Ui().pageTabs.TabIndex(), 0);
    EXPECT_TRUE(f.Ui().lapTable.Visible());
    EXPECT_FALSE(f.Ui().notesMemo.Visible() || f.Ui().notesPanel.Visible());
    EXPECT_EQ(f.CurrentRide().NextRow(), 1);
    // Column 0 holds the rider numbers and row 0 the headings, so an empty table has no lap column
    // yet and a single blank rider row.
    EXPECT_EQ(f.Ui().lapTable.ColCount(), 1);
    EXPECT_EQ(f.Ui().lapTable.RowCount(), 2);
    EXPECT_EQ(f.Ui().leaderLabel.Caption(), "");
    EXPECT_EQ(f.Ui().bestLapLabel.Caption(), "—");
    EXPECT_EQ(f.Ui().leaderCaption.Caption(), "Лидер номер: —");
}

TEST(Form, EveryControlHasAUniqueName) {
    test::FormFixture fx;
    std::set<std::string> names;
    for (ui::Control* c : fx.form->Controls()) {
        EXPECT_TRUE(names.insert(c->Name()).second) << c->Name();
    }
    // The exact count also catches a control missing from Controls(), which the uniqueness check
    // alone would let by. Adding or removing a control means changing this number.
    EXPECT_EQ(names.size(), 51u);
}

struct ReadoutCase {
    const char* name;
    int trackBar;  // 1, 2 or 3
    int position;
    // The decimal separator the fixture is built with; only the fractional readouts of the third
    // slider depend on it.
    const char* separator;
    const char* shown;
};

class Readouts : public ::testing::TestWithParam<ReadoutCase> {};

// The first slider reads 10 + 50 × position, so 10 gives 510; the second reads its position; the
// third reads tenths, so 5 gives "0,5", while 10 gives "1" with no fraction.
TEST_P(Readouts, ShowTheSliderValue) {
    const ReadoutCase& c = GetParam();
    test::FormFixture fx(c.separator);
    MainForm& f = *fx.form;
    ui::TrackBar* bars[] = {&f.Ui().bufferSlider, &f.Ui().sensitivitySlider, &f.Ui().deadTimeSlider};
    ui::Label* labels[] = {&f.Ui().bufferReadout, &f.Ui().sensitivityReadout, &f.Ui().deadTimeReadout};
    // Moves the slider elsewhere first, so that the next line is a real change even when the case
    // asks for the position the form starts with. 8 serves as the detour except for the second
    // slider at 8, where it would be no move at all.
    bars[c.trackBar - 1]->SetPosition(c.position == 8 && c.trackBar == 2 ? 7 : 8);
    bars[c.trackBar - 1]->SetPosition(c.position);
    EXPECT_EQ(labels[c.trackBar - 1]->Caption(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Form, Readouts,
    ::testing::Values(ReadoutCase{"Buffer0", 1, 0, ",", "10"}, ReadoutCase{"Buffer1", 1, 1, ",", "60"},
                      ReadoutCase{"Buffer10", 1, 10, ",", "510"}, ReadoutCase{"Sens1", 2, 1, ",", "1"},
                      ReadoutCase{"Sens10", 2, 10, ",", "10"}, ReadoutCase{"Delay1", 3, 1, ",", "0,1"},
                      ReadoutCase{"Delay5Russian", 3, 5, ",", "0,5"},
                      ReadoutCase{"Delay5English", 3, 5, ".", "0.5"}, ReadoutCase{"Delay9", 3, 9, ",", "0,9"},
                      ReadoutCase{"Delay3", 3, 3, ",", "0,3"}, ReadoutCase{"Delay10", 3, 10, ",", "1"}),
    [](const auto& info) { return std::string(info.param.name); });

struct KeyCase {
    const char* name;
    char key;
    bool passes;
};

class DigitFilter : public ::testing::TestWithParam<KeyCase> {};

// The handler takes the key by reference and swallows it by setting it to '\0'; a key it accepts
// must come back unchanged.
TEST_P(DigitFilter, LetsOnlyDigitsAndBackspaceThrough) {
    test::FormFixture fx;
    MainForm& f = *fx.form;
    char key = GetParam().key;
    f.OnRideLengthKeyPress(key);
    EXPECT_EQ(key, GetParam().passes ? GetParam().key : '\0');
}

// Slash and colon are the characters just before '0' and just after '9', so they catch a range
// check that is off by one. 0xD0 is negative where char is signed.
INSTANTIATE_TEST_SUITE_P(Form, DigitFilter,
                         ::testing::Values(KeyCase{"Zero", '0', true}, KeyCase{"Nine", '9', true},
                                           KeyCase{"Backspace", '\b', true}, KeyCase{"Letter", 'a', false},
                                           KeyCase{"Minus", '-', false}, KeyCase{"Space", ' ', false},
                                           KeyCase{"Enter", '\r', false}, KeyCase{"Tab", '\t', false},
                                           KeyCase{"Slash", '/', false}, KeyCase{"Colon", ':', false},
                                           KeyCase{"HighByte", static_cast<char>(0xD0), false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Form, UpDownStepsByFiveWithoutGroupingAndStaysInRange) {
    test::FormFixture fx;
    MainForm& f = *fx.form;
    f.Ui().rideLengthEdit.SetText("995");
    f.Ui().rideLengthSpinner.StepUp();
    EXPECT_EQ(f.Ui().rideLengthEdit.Text(), "1000");
    f.Ui().rideLengthSpinner.StepUp();
    EXPECT_EQ(f.Ui().rideLengthEdit.Text(), "1005");
    // 1440 is the upper limit: a step from there leaves the text as it is.
    f.Ui().rideLengthEdit.SetText("1440");
    f.Ui().rideLengthSpinner.StepUp();
    EXPECT_EQ(f.Ui().rideLengthEdit.Text(), "1440");
    f.Ui().rideLengthEdit.SetText("0");
    f.Ui().rideLengthSpinner.StepDown();
    EXPECT_EQ(f.Ui().rideLengthEdit.Text(), "0");
    // 3 − 5 would be −2; the step is cut short at 0 rather than refused.
    f.Ui().rideLengthEdit.SetText("3");
    f.Ui().rideLengthSpinner.StepDown();
    EXPECT_EQ(f.Ui().rideLengthEdit.Text(), "0");
}

// The spinner keeps its own position, which follows the text only while that is a number in range.
// "2000" leaves it at 65, so the step up gives 70; the empty text leaves it at 70, so the step
// down gives 65.
TEST(Form, UpDownStepsFromTheLastPositionWhenTheTextIsNoNumberInRange) {
    test::FormFixture fx;
    MainForm& f = *fx.form;
    f.Ui().rideLengthSpinner.StepUp();  // 65
    f.Ui().rideLengthEdit.SetText("2000");
    EXPECT_EQ(f.Ui().rideLengthSpinner.Position(), 65);
    f.Ui().rideLengthSpinner.StepUp();
    EXPECT_EQ(f.Ui().rideLengthEdit.Text(), "70");
    f.Ui().rideLengthEdit.SetText("");
    f.Ui().rideLengthSpinner.StepDown();
    EXPECT_EQ(f.Ui().rideLengthEdit.Text(), "65");
}

TEST(Form, UpDownDoesNothingWhileTheRideLengthIsDisabled) {
    test::FormFixture fx;
    MainForm& f = *fx.form;
    // Only the edit is disabled; the spinner has to heed the state of the edit it belongs to.
    f.Ui().rideLengthEdit.SetEnabled(false);
    f.Ui().rideLengthSpinner.StepUp();
    EXPECT_EQ(f.Ui().rideLengthEdit.Text(), "60");
}

TEST(Form, TabSwitchShowsThePageOfTheSelectedTab) {
    test::FormFixture fx;
    MainForm& f = *fx.form;
    // Filled in before the switching, to show at the end that the table was only hidden and kept
    // its contents.
    f.Laps().SetCell(0, 1, "12");
    // These tabs show neither the lap table nor the notes, so both must be hidden whichever page
    // came before.
    for (int pageTab : {2, 3, 4, 5}) {
        f.Ui().pageTabs.SelectTab(pageTab);
        EXPECT_FALSE(f.Ui().lapTable.Visible() || f.Ui().notesMemo.Visible() || f.Ui().notesPanel.Visible())
            << pageTab;
    }
    f.Ui().pageTabs.SelectTab(1);
    EXPECT_FALSE(f.Ui().lapTable.Visible());
    EXPECT_TRUE(f.Ui().notesMemo.Visible() && f.Ui().notesPanel.Visible());
    f.Ui().pageTabs.SelectTab(0);
    EXPECT_TRUE(f.Ui().lapTable.Visible());
    EXPECT_FALSE(f.Ui().notesMemo.Visible() || f.Ui().notesPanel.Visible());
    EXPECT_EQ(f.Ui().lapTable.Cell(0, 1), "12");
}

TEST(Form, ClearEmptiesTheNotes) {
    test::FormFixture fx;
    MainForm& f = *fx.form;
    f.Ui().notesMemo.SetText("дождь\nтрасса мокрая");
    f.Ui().clearNotesButton.Click();
    EXPECT_EQ(f.Ui().notesMemo.Text(), "");
}

}  // namespace
}  // namespace korvane
