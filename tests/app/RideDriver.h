#pragma once

#include <string>

#include "app/TForm1.h"

namespace korvane::test {

// Plays the journal's part of a ride on a form: the steps of Start, the detector's pass, Stop and the
// operator's typing, each calling the journal where the handlers do.
class RideDriver {
  public:
    explicit RideDriver(TForm1& form) : f_(form) {}

    // The operator's Start and Stop: the form's own handlers, which call the journal.
    void Start() { f_.Button1.Click(); }

    // Puts the clock at a moment of the ride: counters, displays and progress bar all differ from one
    // moment to the next, so a restore that takes any of them from the wrong record shows.
    void ClockAt(int seconds, int ticks) {
        RaceState& rs = f_.RS;
        rs.ElapsedHour = seconds / 3600;
        rs.ElapsedMin = seconds / 60 % 60;
        rs.ElapsedSec = seconds % 60;
        rs.Hundredths = 0.0;
        for (int i = 0; i < ticks; ++i) rs.Hundredths += 1.56;
        rs.LeftHundredths = 100 - static_cast<int>(rs.Hundredths);
        const int left = rs.RideMinutes * 60 - seconds;
        rs.LeftHour = left / 3600;
        rs.LeftMin = left / 60 % 60;
        rs.LeftSec = 60 - rs.ElapsedSec;
        f_.Label1.SetCaption(Two(rs.ElapsedHour) + ":" + Two(rs.ElapsedMin) + ":" + Two(rs.ElapsedSec));
        f_.Label15.SetCaption(":" + Two(static_cast<int>(rs.Hundredths)));
        f_.Label3.SetCaption(Two(rs.LeftHour) + ":" + Two(rs.LeftMin) + ":" + Two(left % 60));
        f_.Label16.SetCaption(":" + Two(static_cast<int>(rs.LeftHundredths)));
        f_.ProgressBar1.SetPosition(seconds);
        rs.RideSample = static_cast<std::int64_t>(seconds) * 22050 + ticks * 344;
    }

    // The detector's registration: a row more, the journal, then the time into the grid.
    std::string Pass(std::int64_t firstHitSample) {
        RaceState& rs = f_.RS;
        f_.StringGrid1.SetRowCount(f_.StringGrid1.RowCount() + 1);
        const std::string text = f_.Label1.Caption() + f_.Label15.Caption();
        rs.FirstHitSample = firstHitSample;
        f_.Journal.PassStamped(rs.PassRow, text);
        f_.StringGrid1.SetCell(1, rs.PassRow, text);
        rs.PassRow += 1;
        return text;
    }

    void Stop() { f_.Button2.Click(); }

    void Type(int col, int row, const std::string& text) { f_.PassLogEdited(col, row, text); }

  private:
    static std::string Two(int v) { return (v <= 9 ? "0" : "") + std::to_string(v); }

    TForm1& f_;
};

}  // namespace korvane::test
