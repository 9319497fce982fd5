#include <gtest/gtest.h>

#include <set>

#include "support/FormFixture.h"

namespace korvane {
namespace {

TEST(Form, StartsInItsIdleState) {
    test::FormFixture fx;
    TForm1& f = *fx.form;
    EXPECT_EQ(f.Window.Caption(), "Korvane v0.7");
    EXPECT_EQ(f.App.Title(), "Korvane v0.7");
    EXPECT_FALSE(f.Button2.Enabled());
    for (ui::Control* c : f.Controls()) {
        if (c != &f.Button2) {
            EXPECT_TRUE(c->Enabled()) << c->Name();
        }
    }
    EXPECT_EQ(f.Label12.Caption(), "10");
    EXPECT_EQ(f.Label11.Caption(), "8");
    EXPECT_EQ(f.Label6.Caption(), "1");
    EXPECT_EQ(f.Edit1.Text(), "60");
    EXPECT_TRUE(f.Timer4.Enabled());
    EXPECT_FALSE(f.Timer1.Enabled() || f.Timer2.Enabled() || f.Timer3.Enabled() || f.Timer5.Enabled());
    EXPECT_EQ(f.Label1.Caption(), "00:00:00");
    EXPECT_EQ(f.Label3.Caption(), "00:00:00");
    EXPECT_EQ(f.Label15.Caption(), ":00");
    EXPECT_EQ(f.Label16.Caption(), ":00");
    EXPECT_EQ(f.ProgressBar1.Position(), 0);
    EXPECT_FALSE(f.RadioButton1.Checked() || f.RadioButton2.Checked() || f.CheckBox2.Checked());
    EXPECT_EQ(f.TabControl1.TabIndex(), 0);
    EXPECT_TRUE(f.StringGrid2.Visible());
    EXPECT_FALSE(f.Memo1.Visible() || f.Panel1.Visible());
    EXPECT_EQ(f.RS.PassRow, 1);
    EXPECT_EQ(f.StringGrid2.ColCount(), 1);
    EXPECT_EQ(f.StringGrid2.RowCount(), 2);
    EXPECT_EQ(f.Label17.Caption(), "");
    EXPECT_EQ(f.Label18.Caption(), "—");
    EXPECT_EQ(f.Label20.Caption(), "Лидер номер: —");
}

TEST(Form, EveryControlHasAUniqueName) {
    test::FormFixture fx;
    std::set<std::string> names;
    for (ui::Control* c : fx.form->Controls()) {
        EXPECT_TRUE(names.insert(c->Name()).second) << c->Name();
    }
    EXPECT_EQ(names.size(), 47u);
}

struct ReadoutCase {
    const char* name;
    int trackBar;  // 1, 2 or 3
    int position;
    const char* separator;
    const char* shown;
};

class Readouts : public ::testing::TestWithParam<ReadoutCase> {};

TEST_P(Readouts, ShowTheSliderValue) {
    const ReadoutCase& c = GetParam();
    test::FormFixture fx(c.separator);
    TForm1& f = *fx.form;
    ui::TrackBar* bars[] = {&f.TrackBar1, &f.TrackBar2, &f.TrackBar3};
    ui::Label* labels[] = {&f.Label12, &f.Label11, &f.Label6};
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

TEST_P(DigitFilter, LetsOnlyDigitsAndBackspaceThrough) {
    test::FormFixture fx;
    TForm1& f = *fx.form;
    char key = GetParam().key;
    f.Edit1KeyPress(key);
    EXPECT_EQ(key, GetParam().passes ? GetParam().key : '\0');
}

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
    TForm1& f = *fx.form;
    f.Edit1.SetText("995");
    f.UpDown1.StepUp();
    EXPECT_EQ(f.Edit1.Text(), "1000");
    f.UpDown1.StepUp();
    EXPECT_EQ(f.Edit1.Text(), "1005");
    f.Edit1.SetText("1440");
    f.UpDown1.StepUp();
    EXPECT_EQ(f.Edit1.Text(), "1440");
    f.Edit1.SetText("0");
    f.UpDown1.StepDown();
    EXPECT_EQ(f.Edit1.Text(), "0");
    f.Edit1.SetText("3");
    f.UpDown1.StepDown();
    EXPECT_EQ(f.Edit1.Text(), "0");
}

TEST(Form, UpDownStepsFromTheLastPositionWhenTheTextIsNoNumberInRange) {
    test::FormFixture fx;
    TForm1& f = *fx.form;
    f.UpDown1.StepUp();  // 65
    f.Edit1.SetText("2000");
    EXPECT_EQ(f.UpDown1.Position(), 65);
    f.UpDown1.StepUp();
    EXPECT_EQ(f.Edit1.Text(), "70");
    f.Edit1.SetText("");
    f.UpDown1.StepDown();
    EXPECT_EQ(f.Edit1.Text(), "65");
}

TEST(Form, UpDownDoesNothingWhileTheRideLengthIsDisabled) {
    test::FormFixture fx;
    TForm1& f = *fx.form;
    f.Edit1.SetEnabled(false);
    f.UpDown1.StepUp();
    EXPECT_EQ(f.Edit1.Text(), "60");
}

TEST(Form, TabSwitchShowsThePageOfTheSelectedTab) {
    test::FormFixture fx;
    TForm1& f = *fx.form;
    f.StringGrid2.SetCell(0, 1, "12");
    f.TabControl1.SelectTab(2);
    EXPECT_FALSE(f.StringGrid2.Visible() || f.Memo1.Visible() || f.Panel1.Visible());
    f.TabControl1.SelectTab(1);
    EXPECT_FALSE(f.StringGrid2.Visible());
    EXPECT_TRUE(f.Memo1.Visible() && f.Panel1.Visible());
    f.TabControl1.SelectTab(0);
    EXPECT_TRUE(f.StringGrid2.Visible());
    EXPECT_FALSE(f.Memo1.Visible() || f.Panel1.Visible());
    EXPECT_EQ(f.StringGrid2.Cell(0, 1), "12");
}

TEST(Form, ClearEmptiesTheNotes) {
    test::FormFixture fx;
    TForm1& f = *fx.form;
    f.Memo1.SetText("дождь\nтрасса мокрая");
    f.Button6.Click();
    EXPECT_EQ(f.Memo1.Text(), "");
}

}  // namespace
}  // namespace korvane
