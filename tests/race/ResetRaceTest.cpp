#include "race/ResetRace.h"

#include <gtest/gtest.h>

#include "support/FormFixture.h"

namespace korvane {
namespace {

TEST(ResetRace, OnTheInitialStateLeavesBothTablesAsAtStart) {
    test::FormFixture fx;
    TForm1& f = *fx.form;
    f.Button3.Click();
    EXPECT_EQ(f.StringGrid1.RowCount(), 5);
    EXPECT_EQ(f.StringGrid1.Cell(0, 0), "Участник №");
    EXPECT_EQ(f.StringGrid1.Cell(1, 0), "Время");
    EXPECT_EQ(f.StringGrid2.ColCount(), 1);
    EXPECT_EQ(f.StringGrid2.RowCount(), 2);
    EXPECT_EQ(f.StringGrid2.Cell(0, 0), "Участник №");
    EXPECT_EQ(f.StringGrid2.Cell(0, 1), "");
}

TEST(ResetRace, AfterARaceOfTenPassesEmptiesThePassLog) {
    test::FormFixture fx;
    TForm1& f = *fx.form;
    for (int r = 1; r <= 10; ++r) {
        f.StringGrid1.SetCell(0, r, std::to_string(r));
        f.StringGrid1.SetCell(1, r, "00:00:0" + std::to_string(r % 10) + ":00");
    }
    f.StringGrid1.SetRowCount(14);
    f.RS.PassRow = 11;
    f.RS.HitCount = 77;
    f.RS.HitSeen = 70;
    f.RS.Level = 40;
    f.RS.ElapsedSec = 12;
    f.RS.Hundredths = 31.2;
    f.RS.Paused = 1;
    f.Label1.SetCaption("00:00:12");
    f.Label15.SetCaption(":31");
    f.ProgressBar1.SetMax(3600);
    f.ProgressBar1.SetPosition(12);

    f.Button3.Click();

    EXPECT_EQ(f.StringGrid1.RowCount(), 5);
    for (int r = 1; r <= 14; ++r) {
        EXPECT_EQ(f.StringGrid1.Cell(0, r), "") << r;
        EXPECT_EQ(f.StringGrid1.Cell(1, r), "") << r;
    }
    EXPECT_EQ(f.RS.PassRow, 1);
    EXPECT_EQ(f.RS.HitCount, 0);
    EXPECT_EQ(f.RS.HitSeen, 0);
    EXPECT_EQ(f.RS.Level, 0);
    EXPECT_EQ(f.RS.ElapsedSec, 0);
    EXPECT_EQ(f.RS.Hundredths, 0.0);
    EXPECT_EQ(f.RS.Paused, 0);
    EXPECT_EQ(f.Label1.Caption(), "00:00:00");
    EXPECT_EQ(f.Label15.Caption(), ":00");
    EXPECT_EQ(f.ProgressBar1.Position(), 0);
}

TEST(ResetRace, AfterThreeRidersAndFourLapsHiddenLapHeadersSurvive) {
    test::FormFixture fx;
    TForm1& f = *fx.form;
    ui::StringGrid& lap = f.StringGrid2;
    lap.SetColCount(5);
    lap.SetRowCount(4);
    for (int c = 1; c <= 4; ++c) lap.SetCell(c, 0, "Круг " + std::to_string(c));
    for (int r = 1; r <= 3; ++r)
        for (int c = 0; c <= 4; ++c) lap.SetCell(c, r, "x");
    lap.SetCell(2, 4, "row below");
    lap.SetCell(0, 5, "two rows below");
    f.RS.LiveRiders = 3;
    f.RS.LiveWidened = 1;
    f.RS.LiveRow = 2;
    f.RS.LeftMin = 17;
    f.RS.DeadLeft = 4;

    f.Button3.Click();

    EXPECT_EQ(lap.ColCount(), 1);
    EXPECT_EQ(lap.RowCount(), 2);
    for (int r = 1; r <= 4; ++r)
        for (int c = 0; c <= 4; ++c) EXPECT_EQ(lap.Cell(c, r), "") << c << "," << r;
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(lap.Cell(c, 0), "Круг " + std::to_string(c));
    EXPECT_EQ(lap.Cell(0, 5), "two rows below");
    EXPECT_EQ(f.RS.LiveRiders, 0);
    EXPECT_EQ(f.RS.LiveWidened, 0);
    EXPECT_EQ(f.RS.LiveRow, 0);
    // Left for the next fresh start and the detector.
    EXPECT_EQ(f.RS.LeftMin, 17);
    EXPECT_EQ(f.RS.DeadLeft, 4);
}

TEST(ResetRace, EveryChangeOfTheRideLengthResetsTheRace) {
    test::FormFixture fx;
    TForm1& f = *fx.form;
    auto dirty = [&] {
        f.StringGrid1.SetCell(1, 1, "00:00:01:56");
        f.RS.PassRow = 2;
    };
    dirty();
    f.Edit1.TypeKey('5');
    EXPECT_EQ(f.StringGrid1.Cell(1, 1), "");
    EXPECT_EQ(f.RS.PassRow, 1);
    dirty();
    f.Edit1.TypeKey('\b');
    EXPECT_EQ(f.RS.PassRow, 1);
    dirty();
    f.UpDown1.StepUp();
    EXPECT_EQ(f.Edit1.Text(), "65");
    EXPECT_EQ(f.RS.PassRow, 1);
    dirty();
    f.Edit1.TypeKey('x');  // dropped by the digit filter: no change, no reset
    EXPECT_EQ(f.RS.PassRow, 2);
}

}  // namespace
}  // namespace korvane
