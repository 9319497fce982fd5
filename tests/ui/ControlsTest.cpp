/*
 * Drives the controls through setters and simulated input: values stay within their range, and
 * events fire only when the state really moves, whoever moved it.
 */
#include "ui/Controls.h"

#include <gtest/gtest.h>

namespace korvane::ui {
namespace {

TEST(TrackBar, ClampsAndRaisesOnChangeOnlyWhenThePositionMoves) {
    TrackBar t("t", 1, 10, 8);
    int changes = 0;
    t.OnChange = [&] { ++changes; };
    t.SetPosition(8);
    EXPECT_EQ(changes, 0);
    t.SetPosition(25);
    EXPECT_EQ(t.Position(), 10);
    t.SetPosition(0);
    EXPECT_EQ(t.Position(), 1);
    // Clamped to 1, where the bar already stands, so the count stays at the two moves, 8 to 10 and
    // 10 to 1.
    t.SetPosition(-5);
    EXPECT_EQ(changes, 2);
}

TEST(CheckBox, ProgramChangeOfTheMarkRaisesOnClick) {
    CheckBox c("c", "box");
    int clicks = 0;
    c.OnClick = [&] { ++clicks; };
    c.SetChecked(false);
    c.SetChecked(true);
    c.SetChecked(true);
    // The click unticks the box: the second real change, after the first SetChecked(true).
    c.UserClick();
    EXPECT_FALSE(c.Checked());
    EXPECT_EQ(clicks, 2);
    c.SetEnabled(false);
    c.UserClick();
    EXPECT_EQ(clicks, 2);
}

TEST(Edit, OnChangeRunsOnEveryRealChangeOfTheText) {
    Edit e("e", "60");
    int changes = 0;
    e.OnChange = [&] { ++changes; };
    e.SetText("60");
    e.SetText("6");
    e.TypeKey('5');
    e.TypeKey('\b');
    EXPECT_EQ(e.Text(), "6");
    EXPECT_EQ(changes, 3);
}

TEST(ProgressBar, StepsAndStartsOverPastItsMaximum) {
    ProgressBar p("p");
    p.SetMax(3);
    p.SetStep(1);
    p.StepIt();
    p.StepIt();
    p.StepIt();
    EXPECT_EQ(p.Position(), 3);
    // A step from the maximum starts over: 3 becomes 1.
    p.StepIt();
    EXPECT_EQ(p.Position(), 1);
}

}  // namespace
}  // namespace korvane::ui
