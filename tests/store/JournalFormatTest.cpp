/*
 * Checks the text form of a ride's journal: lines made by the writer functions are joined, handed
 * to ParseJournal, and the contents it returns are compared with the values that went in. Clocks
 * come from ClockAt, which runs the real clock, because the reader refuses counters that no clock
 * can show. SampleJournal gives one valid ride for the round-trip and cut tests, while
 * CraftedJournal and WithField set one bad line between good ones. Two outcomes are kept apart: a
 * complete line that cannot be read is skipped and counted, but an unfinished last line is ignored
 * without being counted. Many expected counts, rows and cut positions are written out by hand, so
 * a change to the sample ride means working them out again.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "store/JournalFormat.h"
#include "race/RaceClock.h"
#include "race/TimeText.h"
#include "ui/Controls.h"

#include "support/CaseNames.h"
namespace korvane {
namespace {

// The clock of a one-hour ride `seconds` and `ticks` counting ticks after its fresh Start, as the
// clock's own code counts it: a journal holds only clocks the program can show.
JournalContents::Clock ClockAt(int seconds, int ticks) {
    RaceClock clock;
    clock.SetRideMinutes(60);
    clock.PrepareCountdown(false);
    // The displays must hold the fresh clock's texts before any tick runs: ClockAt(0, 0) asks for
    // no ticks, and its texts are still copied into the journal clock below.
    ClockDisplays displays{ElapsedText(clock.State()), HundredthsText(0.0), RemainingText(clock.State()),
                           HundredthsText(0.0)};
    ui::ProgressBar progress("progress");
    SetProgressRange(progress, clock.RideMinutes());
    // A second is 64 counting ticks, so ClockAt(12, 29) runs 12 * 64 + 29 = 797 of them. The
    // product is widened to 64 bits before it is taken.
    clock.RunTicks(std::int64_t{seconds} * 64 + ticks, displays, progress);
    JournalContents::Clock c;
    c.SetCounters(clock.State());
    c.progress = progress.Position();
    c.elapsedText = displays.elapsed;
    c.hundredthsText = displays.hundredths;
    c.leftText = displays.remaining;
    c.leftHundredthsText = displays.remainingHundredths;
    // The place in the recording is counted apart from the ticks: 22050 samples for a second and
    // 344 for a tick, so ClockAt(12, 29) lies at 264600 + 9976 = 274576. As 64 * 344 is 22016,
    // ClockAt(s, 64) has a smaller sample number than ClockAt(s + 1, 0).
    c.rideSample = seconds * 22050LL + ticks * 344;
    return c;
}

// A ride in every kind of record, with texts that need escaping and two-byte letters.
std::string SampleJournal() {
    // In the order of the settings line: ride, buffer, sensitivity, delay, filter.
    const JournalContents::Settings settings{60, 2, 8, 10, true};
    // The order matters to the tests below. The records that fill cells are edit, pass, edit,
    // pass, pass, edit, which gives cells 0 to 5. Each pass text agrees with its clock, cut to
    // whole hundredths: 29 ticks of 1.56 are 45.24, shown as 45. The resume carries the clock of
    // the stop before it and the row of the next pass, 3.
    return JournalHeaderLine("2026-12-22 14:03:05") + JournalSettingsLine(settings) +
           JournalEditLine(0, 1, "Иванов\t7") +
           JournalStartLine(false, "2026-12-22 14:03:05", "2026-12-22_14-03-05.flac", 1, ClockAt(0, 0)) +
           JournalPassLine(1, "00:00:12:45", 12.345678, ClockAt(12, 29)) + JournalEditLine(0, 2, "C:\\12") +
           JournalPassLine(2, "00:00:19:07", 19.071, ClockAt(19, 5)) + JournalStopLine(ClockAt(21, 40)) +
           JournalStartLine(true, "2026-12-22 14:05:00", "2026-12-22_14-03-05.part2.flac", 3,
                            ClockAt(21, 40)) +
           JournalPassLine(3, "00:00:25:98", 25.98, ClockAt(25, 63)) + JournalEditLine(1, 3, "00:00:26:00");
}

// Gives the offset just after the last line feed that lies before `cut`, or 0 if there is none,
// which is how many bytes of complete lines the cut leaves. For "ab\ncd\n", a cut at 3 gives 3, a
// cut at 5 also gives 3, and a cut at 2 gives 0.
std::size_t LineEndBefore(const std::string& text, std::size_t cut) {
    // The search starts at cut - 1, so a line feed at `cut` itself is not counted. Zero is handled
    // apart because the unsigned subtraction would wrap round and search the whole text.
    const std::size_t lf = text.rfind('\n', cut == 0 ? 0 : cut - 1);
    return lf == std::string::npos || cut == 0 ? 0 : lf + 1;
}

TEST(JournalFormat, ReadsBackWhatWasWritten) {
    // The journal is a temporary that is gone after this statement, so the contents must not point
    // into it.
    const JournalContents j = ParseJournal(SampleJournal());
    ASSERT_TRUE(j.valid);
    EXPECT_EQ(j.started, "2026-12-22 14:03:05");
    EXPECT_FALSE(j.closed);
    EXPECT_EQ(j.passes, 3);
    // The row the next pass would take: three passes fill rows 1 to 3. Edits do not move it.
    EXPECT_EQ(j.passRow, 4);
    EXPECT_EQ(j.skippedLines, 0);
    ASSERT_TRUE(j.settings);
    EXPECT_EQ(*j.settings, (JournalContents::Settings{60, 2, 8, 10, true}));
    ASSERT_TRUE(j.clock);
    EXPECT_EQ(*j.clock, ClockAt(25, 63));
    // The assertion stops the test here, so the indexing below cannot run past the end of a
    // shorter vector.
    ASSERT_EQ(j.cells.size(), 6u);
    EXPECT_EQ(j.cells[0], (JournalContents::Cell{false, 0, 1, "Иванов\t7", 0.0, {}, false, {}}));
    EXPECT_EQ(j.cells[1], (JournalContents::Cell{true, 1, 1, "00:00:12:45", 12.345678, {}, false, {}}));
    EXPECT_EQ(j.cells[2], (JournalContents::Cell{false, 0, 2, "C:\\12", 0.0, {}, false, {}}));
    EXPECT_EQ(j.cells[5], (JournalContents::Cell{false, 1, 3, "00:00:26:00", 0.0, {}, false, {}}));
    // With every line complete, the count of complete bytes is the whole text. Bytes are counted,
    // not letters, so each Cyrillic letter adds two.
    EXPECT_EQ(j.completeBytes, SampleJournal().size());
}

// What a re-timing of the recording needs: the sound metered at each pass of the detector (not at a hand
// pass) with its race time, and whether Autostart gave the first Start (not a resume) and after how much
// of the recording.
TEST(JournalFormat, ReadsHowTheSoundCameAndWhetherAutostartStartedTheRide) {
    const JournalContents plain = ParseJournal(SampleJournal());
    EXPECT_FALSE(plain.autostart);
    ASSERT_EQ(plain.heardPasses.size(), 3u);
    EXPECT_EQ(plain.heardPasses[0].rideSample, ClockAt(12, 29).rideSample);
    // The race time comes from the clock's counters, not from the pass text or the seconds beside
    // it: 12 + 45.24 / 100 = 12.4524, whereas the line also holds 12.345678.
    EXPECT_NEAR(plain.heardPasses[0].raceSeconds, 12 + ClockAt(12, 29).hundredths / 100, 1e-9);
    EXPECT_EQ(plain.heardPasses[2].rideSample, ClockAt(25, 63).rideSample);

    const std::string start =
        JournalHeaderLine("2026-12-22 14:03:05") + JournalSettingsLine({60, 2, 8, 10, false}) +
        JournalStartLine(false, "2026-12-22 14:03:05", "2026-12-22_14-03-05.flac", 1, ClockAt(0, 0));
    const std::string hand = JournalManualPassLine(1, "00:00:03:12", ClockAt(3, 8));
    // The autostart line follows the first Start here. The hand pass then fills a row but leaves
    // no entry among the heard passes, so the single entry expected below is the pass at 5
    // seconds.
    const JournalContents autostarted = ParseJournal(start + JournalAutostartLine(441) + hand +
                                                     JournalPassLine(2, "00:00:05:00", 4.9, ClockAt(5, 0)));
    EXPECT_EQ(autostarted.skippedLines, 0);
    EXPECT_EQ(autostarted.autostart, std::optional<std::int64_t>{441});
    ASSERT_EQ(autostarted.heardPasses.size(), 1u);
    EXPECT_EQ(autostarted.heardPasses[0].rideSample, ClockAt(5, 0).rideSample);

    // The same autostart line placed after a resume is not taken as the ride's autostart, so the
    // value stays empty.
    const std::string resumed = start + JournalStopLine(ClockAt(2, 0)) +
                                JournalStartLine(true, "2026-12-22 14:05:00", "-", 1, ClockAt(2, 0)) +
                                JournalAutostartLine(441);
    EXPECT_FALSE(ParseJournal(resumed).autostart);
}

TEST(JournalFormat, ReadsBackTheOperatorsCorrections) {
    using Kind = JournalContents::Cell::Kind;
    // Strike and return act on an existing row and leave the pass count alone, while each insert
    // raises it. One detected pass, one hand pass and two inserts make 4 passes, and the next pass
    // goes to row 5. The strike is not taken off the count even before its return.
    const std::string text = JournalHeaderLine("x") +
                             JournalPassLine(1, "00:00:12:45", 12.3, ClockAt(12, 29)) +
                             JournalManualPassLine(2, "00:00:19:07", ClockAt(19, 5)) +
                             JournalStrikeLine(1, true) + JournalInsertLine(2, "00:00:13:01", "") +
                             JournalStrikeLine(1, false) + JournalInsertLine(1, "00:00:00:99", "Петров\t5");
    const JournalContents j = ParseJournal(text);
    EXPECT_EQ(j.skippedLines, 0);
    EXPECT_EQ(j.passes, 4);
    EXPECT_EQ(j.passRow, 5);
    // Every correction is kept as a cell of its own, in file order. The reader does not merge a
    // strike with its return or move earlier cells down for an insert; whoever uses the cells has
    // to replay them in this order.
    ASSERT_EQ(j.cells.size(), 6u);
    EXPECT_EQ(j.cells[1], (JournalContents::Cell{true, 1, 2, "00:00:19:07", 0.0, Kind::Write, true, {}}));
    EXPECT_EQ(j.cells[2], (JournalContents::Cell{false, 0, 1, "", 0.0, Kind::Strike, false, {}}));
    EXPECT_EQ(j.cells[3], (JournalContents::Cell{false, 1, 2, "00:00:13:01", 0.0, Kind::Insert, false, ""}));
    EXPECT_EQ(j.cells[4], (JournalContents::Cell{false, 0, 1, "", 0.0, Kind::Return, false, {}}));
    EXPECT_EQ(j.cells[5],
              (JournalContents::Cell{false, 1, 1, "00:00:00:99", 0.0, Kind::Insert, false, "Петров\t5"}));
    // Strikes, returns and inserts carry no clock, so the last clock is still that of the hand
    // pass.
    EXPECT_EQ(*j.clock, ClockAt(19, 5));
}

TEST(JournalFormat, LeavesOutACorrectionTheProgramCannotMake) {
    const std::string pass =
        JournalHeaderLine("x") + JournalPassLine(1, "00:00:12:45", 12.3, ClockAt(12, 29));
    // The lines fail for different reasons: a row outside the allowed range, a row that is no
    // number, a field too many or too few, or a time that no clock shows, such as 61 seconds or
    // hours of one digit. One pass has been read, so the next row is 2 and an insert at row 3
    // would leave a gap.
    for (const char* bad : {"strike\t0\n", "strike\t1000001\n", "return\tx\n", "strike\t1\t2\n",
                            "insert\t3\t00:00:01:00\t5\n",  // below the next pass's row
                            "insert\t1\t00:00:61:00\t5\n", "insert\t1\t0:00:01:00\t5\n",
                            "insert\t1\t00:00:01:00\n", "manual\t1\t00:00:12:45\n"}) {
        SCOPED_TRACE(bad);
        const JournalContents j = ParseJournal(pass + bad);
        EXPECT_EQ(j.skippedLines, 1);
        EXPECT_EQ(j.cells.size(), 1u);
        EXPECT_EQ(j.passes, 1);
        EXPECT_EQ(j.passRow, 2);
    }
}

TEST(JournalFormat, KeepsTheClockExactly) {
    // Hundredths are sums of 1.56 that no short decimal text holds; they must come back bit for bit.
    for (int ticks = 0; ticks <= 64; ++ticks) {
        // The remainder keeps the seconds below 60 while the ticks run up to 64, a full second's
        // worth. So the last round, ClockAt(4, 64), also tests the carry into the next second.
        const JournalContents j =
            ParseJournal(JournalHeaderLine("x") + JournalStopLine(ClockAt(ticks % 60, ticks)));
        ASSERT_TRUE(j.clock) << ticks;
        EXPECT_EQ(*j.clock, ClockAt(ticks % 60, ticks)) << ticks;
    }
}

// The counted hundredths as a journal line holds them: the fifth field of a stop line.
std::string HundredthsField(const std::string& line) {
    // Each round moves to the character after the next tab, so four rounds skip the record name,
    // hours, minutes and seconds. From "stop\t0\t0\t7\t45.24\t..." the result is "45.24". The line
    // needs at least four tabs: after a failed find, adding 1 wraps the position back to 0.
    std::size_t at = 0;
    for (int field = 0; field < 4; ++field) at = line.find('\t', at) + 1;
    return line.substr(at, line.find('\t', at) - at);
}

TEST(JournalFormat, WritesHundredthsWithoutTheSumsNoiseAndReadsOldNoisyOnesAlike) {
    for (int ticks = 0; ticks < 64; ++ticks) {
        const JournalContents::Clock clock = ClockAt(ticks % 60, ticks);
        const std::string line = JournalStopLine(clock);
        const std::string field = HundredthsField(line);
        char exact[16];
        std::snprintf(exact, sizeof exact, "%.2f", clock.hundredths);
        EXPECT_EQ(field, exact) << ticks;
        // An earlier version wrote the shortest text of the sum itself ("79.56000000000006").
        char noisy[32];
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // double, so the noise of the sum shows. It adds no terminating zero, which is why the
        // string below is built from the pointer pair.
        const auto end = std::to_chars(noisy, noisy + sizeof noisy, clock.hundredths).ptr;
        std::string old = line;
        // The tabs on both sides keep the search from matching part of a longer field. The first
        // match is the counted hundredths, since the fields before it are whole numbers without
        // the two decimals.
        old.replace(line.find('\t' + field + '\t') + 1, field.size(), std::string(noisy, end));
        // Both texts must give the same clock, noise included. The reader therefore has to bring
        // the rounded text back to the exact sum of ticks, or a restored clock would differ from
        // the one that was running.
        for (const std::string& text : {line, old}) {
            const JournalContents j = ParseJournal(JournalHeaderLine("x") + text);
            ASSERT_TRUE(j.clock) << text;
            EXPECT_EQ(*j.clock, clock) << text;
        }
    }
}

TEST(JournalFormat, IsReadableTabSeparatedText) {
    JournalContents::Clock clock = ClockAt(7, 29);
    clock.hundredths = 45.24;
    const std::string line = JournalPassLine(3, "00:12:07:45", 727.3452151, clock);
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the line. The seconds are rounded to six decimals, 727.3452151 to 727.345215, and the
    // clock's own 0, 0, 7 and 45.24 follow, independent of the pass text.
    EXPECT_EQ(line.rfind("pass\t3\t00:12:07:45\t727.345215\t0\t0\t7\t45.24\t", 0), 0u) << line;
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(JournalSettingsLine({90, 0, 8, 10, false}),
              "settings\tride=90\tbuffer=0\tsensitivity=8\tdelay=10\tfilter=0\n");
    EXPECT_EQ(JournalEditLine(0, 4, "12\n13"), "edit\t0\t4\t12\\n13\n");
}

struct EscapeCase {
    // The name becomes the end of the test's name, so it must be unique within its suite and hold
    // only letters, digits and underscores. The same holds for the other case types below.
    const char* name;
    std::string text;
    std::string escaped;
};

class JournalEscape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(JournalEscape, RoundTrips) {
    const EscapeCase& c = GetParam();
    EXPECT_EQ(EscapeJournalText(c.text), c.escaped);
    EXPECT_EQ(UnescapeJournalText(c.escaped), c.text);
    // The text also goes through a whole line, since a tab left unescaped would split the field
    // and a line feed would end the record.
    const JournalContents j = ParseJournal(JournalHeaderLine("x") + JournalEditLine(0, 1, c.text));
    ASSERT_EQ(j.cells.size(), 1u);
    EXPECT_EQ(j.cells[0].text, c.text);
}

// Doubling the backslash is what keeps two texts apart: a backslash followed by the letter n is
// written as two backslashes and n, while a real line feed is written as one backslash and n.
INSTANTIATE_TEST_SUITE_P(
    JournalFormat, JournalEscape,
    ::testing::Values(EscapeCase{"Plain", "12", "12"}, EscapeCase{"Empty", "", ""},
                      EscapeCase{"Tab", "1\t2", "1\\t2"}, EscapeCase{"CrLf", "a\r\nb", "a\\r\\nb"},
                      EscapeCase{"Backslash", "C:\\race", "C:\\\\race"},
                      EscapeCase{"BackslashThenN", "\\n", "\\\\n"},
                      EscapeCase{"TrailingBackslash", "a\\", "a\\\\"},
                      EscapeCase{"Cyrillic", "Иванов №7", "Иванов №7"},
                      EscapeCase{"EveryOneTogether", "\t\\\r\n\\t", "\\t\\\\\\r\\n\\\\t"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JournalFormat, AnUnknownEscapeStaysAsWritten) {
    // A backslash before an unknown letter and a lone one at the end are both kept, so unescaping
    // loses no characters from a text that the writer did not make.
    EXPECT_EQ(UnescapeJournalText("a\\qb\\"), "a\\qb\\");
}

// One place to cut the sample and what must survive. The first occurrence of `after` counts, so it
// has to be long enough to pick out the intended line: "edit\t0\t2" names the second edit, "edit"
// alone would find the first.
struct CutCase {
    const char* name;
    // Where the cut falls, found in the sample journal's text.
    std::string after;
    int offsetInto;  // bytes into `after`
    bool valid;
    int passes;
    int cells;
};

class JournalCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(JournalCut, RestoresEveryCompleteLine) {
    const CutCase& c = GetParam();
    const std::string text = SampleJournal();
    const std::size_t at = text.find(c.after);
    ASSERT_NE(at, std::string::npos);
    const std::size_t cut = at + c.offsetInto;
    const JournalContents j = ParseJournal(std::string_view(text).substr(0, cut));
    EXPECT_EQ(j.valid, c.valid);
    EXPECT_EQ(j.passes, c.passes);
    EXPECT_EQ(static_cast<int>(j.cells.size()), c.cells);
    // A line without its line feed is the normal end of an interrupted write, not damage.
    EXPECT_EQ(j.skippedLines, 0);
    // The complete bytes end at the last line feed before the cut, so the unfinished rest is left
    // out of them. Without a complete header the count is 0.
    EXPECT_EQ(j.completeBytes, c.valid ? LineEndBefore(text, cut) : 0u);
}

// A line counts only once its line feed is there. Cut just before the line feed of the first pass,
// the journal has 0 passes and 1 cell; cut one byte later, it has 1 pass and 2 cells. The header
// obeys the same rule, and until its line feed is there the journal is not valid.
INSTANTIATE_TEST_SUITE_P(
    JournalFormat, JournalCut,
    ::testing::Values(CutCase{"EmptyFile", "korvane", 0, false, 0, 0},
                      CutCase{"InTheHeader", "journal\t1", 4, false, 0, 0},
                      CutCase{"BeforeTheHeadersLineFeed", "14:03:05\nsettings", 8, false, 0, 0},
                      CutCase{"RightAfterTheHeader", "settings", 0, true, 0, 0},
                      CutCase{"InsideATwoByteLetter", "Иванов", 1, true, 0, 0},
                      CutCase{"InsideAnEscape", "\\t7", 1, true, 0, 0},
                      CutCase{"InTheFirstPassTime", "00:00:12:45", 5, true, 0, 1},
                      CutCase{"InTheFirstPassClock", "45.24", 3, true, 0, 1},
                      CutCase{"JustBeforeTheFirstPassEnds", "\nedit\t0\t2", 0, true, 0, 1},
                      CutCase{"RightAfterTheFirstPass", "edit\t0\t2", 0, true, 1, 2},
                      CutCase{"InAnEditText", "C:\\\\12", 3, true, 1, 2},
                      CutCase{"InTheStop", "stop\t", 2, true, 2, 4},
                      CutCase{"InTheResume", "resume", 3, true, 2, 4},
                      CutCase{"InTheLastEdit", "edit\t1\t3", 7, true, 3, 5},
                      CutCase{"BeforeTheLastLineFeed", "00:00:26:00\n", 11, true, 3, 5},
                      CutCase{"Whole", "00:00:26:00\n", 12, true, 3, 6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JournalFormat, ACutAnywhereReadsAsTheLinesBeforeIt) {
    const std::string text = SampleJournal();
    // Tries every byte position, both ends included, so cuts inside letters, escapes and numbers
    // are covered without being listed. What is read must equal a reading of the complete lines
    // alone: no part of the broken line may change a cell, the clock, the settings or the next
    // row.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        const JournalContents cutOff = ParseJournal(std::string_view(text).substr(0, cut));
        const JournalContents whole =
            ParseJournal(std::string_view(text).substr(0, LineEndBefore(text, cut)));
        EXPECT_EQ(cutOff.cells, whole.cells) << cut;
        EXPECT_EQ(cutOff.clock, whole.clock) << cut;
        EXPECT_EQ(cutOff.settings, whole.settings) << cut;
        EXPECT_EQ(cutOff.passRow, whole.passRow) << cut;
        EXPECT_EQ(cutOff.skippedLines, 0) << cut;
    }
}

struct DamageCase {
    const char* name;
    std::string line;
};

class JournalDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(JournalDamage, LeavesOutALineItCannotRead) {
    const std::string good = JournalHeaderLine("x") + JournalPassLine(1, "00:00:01:00", 1.0, ClockAt(1, 0));
    const std::string tail = JournalEditLine(0, 1, "5");
    // The damaged line stands between a pass and an edit. Reading must go on after it, so the edit
    // becomes the second cell, and the clock must still be that of the pass.
    const JournalContents j = ParseJournal(good + GetParam().line + "\n" + tail);
    EXPECT_EQ(j.skippedLines, 1);
    EXPECT_EQ(j.passes, 1);
    ASSERT_EQ(j.cells.size(), 2u);
    EXPECT_EQ(j.cells[1].text, "5");
    // An empty optional compares unequal to a value, so a missing clock fails here without being
    // dereferenced.
    EXPECT_EQ(j.clock, ClockAt(1, 0));
}

// An empty line counts as damage too. Edits take columns 0 and 1 and rows from 1 up, and the
// settings are read in their fixed order, so the same keys in another order are refused.
INSTANTIATE_TEST_SUITE_P(
    JournalFormat, JournalDamage,
    ::testing::Values(
        DamageCase{"UnknownRecord", "lap\t1\t2"}, DamageCase{"EmptyLine", ""},
        DamageCase{"PassWithoutClock", "pass\t2\t00:00:02:00\t2.0"},
        DamageCase{"PassRowZero", "pass\t0\t00:00:02:00\t2.0\t0\t0\t2\t0\t0\t59\t58\t100\t2\ta\tb\tc\td\t1"},
        DamageCase{"PassRowNotANumber",
                   "pass\tx\t00:00:02:00\t2.0\t0\t0\t2\t0\t0\t59\t58\t100\t2\ta\tb\tc\td\t1"},
        DamageCase{"PassSecondsNotANumber",
                   "pass\t2\t00:00:02:00\tsoon\t0\t0\t2\t0\t0\t59\t58\t100\t2\ta\tb\tc\td\t1"},
        DamageCase{"EditThirdColumn", "edit\t2\t1\tx"}, DamageCase{"EditHeaderRow", "edit\t0\t0\tx"},
        DamageCase{"EditRowBeyondAnyGrid", "edit\t0\t99999999\tx"},
        DamageCase{"EditMissingText", "edit\t0\t1"}, DamageCase{"StopShort", "stop\t1\t2"},
        DamageCase{"SettingsOutOfOrder", "settings\tbuffer=0\tride=60\tsensitivity=8\tdelay=10\tfilter=0"},
        DamageCase{"NumberWithTrailingText", "edit\t0\t1x\t5"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JournalFormat, ReadsNothingWithoutItsHeader) {
    const std::string body = JournalPassLine(1, "00:00:01:00", 1.0, ClockAt(1, 0));
    // The header fails in three ways: it is missing, its second field is 2 where the writer puts
    // 1, or its first field is another name. In each case the valid pass after it must not be
    // read.
    for (const std::string& text : {body, "korvane-journal\t2\tx\n" + body, "korvane\t1\tx\n" + body}) {
        const JournalContents j = ParseJournal(text);
        EXPECT_FALSE(j.valid);
        EXPECT_EQ(j.passes, 0);
        EXPECT_EQ(j.completeBytes, 0u);
    }
}

TEST(JournalFormat, ReadsLinesThatAnEditorEndedWithCrLf) {
    std::string text;
    for (const std::string& line :
         {JournalHeaderLine("x"), JournalEditLine(0, 1, "7"), JournalClosedLine("reset", "y")})
        text += line.substr(0, line.size() - 1) + "\r\n";
    const JournalContents j = ParseJournal(text);
    EXPECT_TRUE(j.valid);
    ASSERT_EQ(j.cells.size(), 1u);
    EXPECT_EQ(j.cells[0].text, "7");
    EXPECT_TRUE(j.closed);
}

// A line with one of its tab-separated fields replaced.
std::string WithField(const std::string& line, std::size_t index, const std::string& value) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Drops the last character, taken to be the line feed, so that it does not become part of the
    // last field; it is put back on return.
    const std::string body = line.substr(0, line.size() - 1);
    while (true) {
        const std::size_t tab = body.find('\t', start);
        // In the last field no tab is found, and the huge length that results is cut by substr to
        // what remains.
        fields.push_back(body.substr(start, tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    // An index past the last field throws, so a wrong index in a case cannot pass as an unchanged
    // line.
    fields.at(index) = value;
    std::string out;
    for (const auto& f : fields) out += (out.empty() ? "" : "\t") + f;
    return out + "\n";
}

// Real times of the sample ride: 2026-12-22 13:03:05 UTC and on.
constexpr std::int64_t kStartMs = 1'797'944'585'000;

// A ride that runs, written by the program itself, with one more line (line 6) that a test crafts.
struct CraftedJournal {
    std::string before = JournalHeaderLine("2026-12-22 14:03:05") +
                         JournalSettingsLine({60, 2, 8, 10, false}) +
                         JournalStartLine(false, "2026-12-22 14:03:05", "-", 1, ClockAt(0, 0), kStartMs) +
                         JournalPassLine(1, "00:00:12:45", 12.34, ClockAt(12, 29)) +
                         JournalBeatLine(kStartMs + 13'000, ClockAt(13, 0));
    std::string after = JournalEditLine(0, 1, "7");
};

struct CraftedCase {
    const char* name;
    // The crafted line, made from one the program writes.
    std::string line;
};

class JournalValues : public ::testing::TestWithParam<CraftedCase> {};

TEST_P(JournalValues, ALineWithAValueTheProgramCannotProduceIsDroppedAndNamed) {
    const CraftedJournal good;
    const JournalContents j = ParseJournal(good.before + GetParam().line + good.after);
    EXPECT_EQ(j.skippedLines, 1);
    // Line numbers count from 1 and include the header.
    EXPECT_EQ(j.skippedLineNumbers, std::vector<std::int64_t>{6});
    // What is valid is all there, the clock of the last valid line included.
    EXPECT_EQ(j.passes, 1);
    ASSERT_EQ(j.cells.size(), 2u);
    EXPECT_EQ(j.cells[1].text, "7");
    EXPECT_EQ(j.clock, ClockAt(13, 0));
    ASSERT_TRUE(j.lastRunning);
    EXPECT_EQ(j.lastRunning->realMs, kStartMs + 13'000);
    // A refused stop must not end the ride, and below, refused settings or setup must leave no
    // part of themselves: the ride stays at 60 minutes, not the 90 of the crafted line.
    EXPECT_TRUE(j.running);
    ASSERT_TRUE(j.settings);
    EXPECT_EQ(j.settings->rideMinutes, 60);
    EXPECT_FALSE(j.setup);
}

TEST(JournalValues, EveryLineOfTheCraftedJournalIsValidAsTheProgramWritesIt) {
    // The crafted cases change one value each; unchanged, the line is read.
    const CraftedJournal good;
    // Guards the crafted cases: if one of these lines were refused as written, its cases would be
    // skipped for another reason than the changed field. The settings and the port sit at the edge
    // of their ranges, so the refused values 11 for the buffer, 0 for the sensitivity and port 0
    // are one step outside.
    for (const std::string& line :
         {JournalPassLine(2, "00:00:14:07", 14.05, ClockAt(14, 5)),
          JournalBeatLine(kStartMs + 14'000, ClockAt(14, 0)),
          JournalStopLine(ClockAt(14, 9), kStartMs + 14'100), JournalSettingsLine({90, 10, 1, 1, true}),
          JournalSoundLine(false, ClockAt(14, 0)) + JournalSoundLine(true, ClockAt(16, 0)),
          JournalSetupLine({"usb-mic.2", "Кубок", true, 1}), JournalAutostartLine(441),
          JournalOnsetLine(1, 12.5)}) {
        const JournalContents j = ParseJournal(good.before + line + good.after);
        EXPECT_EQ(j.skippedLines, 0) << line;
    }
}

// Fields of a pass line, by the index WithField takes: 1 row, 2 time, 3 seconds, then the clock in
// 4 to 17, beginning with hours, minutes, seconds and hundredths and ending with the ride sample.
const std::string kPass = JournalPassLine(2, "00:00:14:07", 14.05, ClockAt(14, 5));
const std::string kBeat = JournalBeatLine(kStartMs + 14'000, ClockAt(14, 0));
// The clock starts at field 1 here and its 14 fields end at 14, so the real time is field 15.
const std::string kStop = JournalStopLine(ClockAt(14, 9), kStartMs + 14'100);
const std::string kSettings = JournalSettingsLine({90, 10, 1, 1, true});
const std::string kNoSound = JournalSoundLine(false, ClockAt(14, 0));
const std::string kSetup = JournalSetupLine({"usb-mic.2", "Кубок", true, 1});
const std::string kAutostart = JournalAutostartLine(441);
const std::string kOnset = JournalOnsetLine(1, 12.5);

// Some limits follow from the ride itself. Hundredths of 50 are refused because 32 ticks give
// 49.92 and 33 give 51.48. Progress of 3601 is past the 3600 seconds of a 60-minute ride. A beat
// at 12 seconds is earlier than the one at 13 already read. An autostart of 22051 samples is one
// more than a second holds.
INSTANTIATE_TEST_SUITE_P(
    JournalFormat, JournalValues,
    ::testing::Values(
        CraftedCase{"PassTimeOfNoClock", WithField(kPass, 2, "99:99:99:99")},
        CraftedCase{"PassTimeBeyondTheLongestRide", WithField(kPass, 2, "2147483647:00:00:00")},
        CraftedCase{"PassTimeHundredthsNegative", WithField(kPass, 2, "00:00:14:-922337203685477")},
        CraftedCase{"PassSecondsNotFinite", WithField(kPass, 3, "nan")},
        CraftedCase{"PassSecondsBeyondAnySound", WithField(kPass, 3, "1e300")},
        CraftedCase{"PassRowBeyondAnyGrid", WithField(kPass, 1, "2147483647")},
        CraftedCase{"ElapsedHoursNegative", WithField(kPass, 4, "-1")},
        CraftedCase{"ElapsedMinutesSixty", WithField(kPass, 5, "60")},
        CraftedCase{"ElapsedSecondsBeyondSixty", WithField(kPass, 6, "99")},
        CraftedCase{"HundredthsNaN", WithField(kPass, 7, "nan")},
        CraftedCase{"HundredthsNoTickCounts", WithField(kPass, 7, "50")},
        CraftedCase{"LeftHundredthsInfinite", WithField(kPass, 11, "inf")},
        CraftedCase{"ProgressBeyondTheRide", WithField(kPass, 12, "3601")},
        CraftedCase{"ElapsedTextOfNoClock", WithField(kPass, 13, "99:99:99")},
        CraftedCase{"HundredthsTextNegative", WithField(kPass, 14, ":-922")},
        CraftedCase{"LeftTextOfNoClock", WithField(kPass, 15, "00:61:00")},
        CraftedCase{"RideSampleInt64Max", WithField(kPass, 17, "9223372036854775807")},
        CraftedCase{"RideSampleNegative", WithField(kPass, 17, "-1")},
        CraftedCase{"BeatBeforeTheLastKnownMoment", WithField(kBeat, 1, std::to_string(kStartMs + 12'000))},
        CraftedCase{"BeatRealTimeNegative", WithField(kBeat, 1, "-1")},
        CraftedCase{"BeatRealTimeBeyondAnyCalendar", WithField(kBeat, 1, "9223372036854775807")},
        CraftedCase{"StopRealTimeNotANumber", WithField(kStop, 15, "soon")},
        CraftedCase{"StopWithAFieldTooMany", kStop.substr(0, kStop.size() - 1) + "\t1\n"},
        CraftedCase{"NoSoundSecondsBeyondSixty", WithField(kNoSound, 3, "99")},
        CraftedCase{"SoundWithoutItsClock", "sound\n"},
        CraftedCase{"AutostartSamplesNegative", WithField(kAutostart, 1, "-1")},
        CraftedCase{"AutostartSamplesBeyondASecond", WithField(kAutostart, 1, "22051")},
        CraftedCase{"AutostartWithoutItsSamples", "autostart\n"},
        CraftedCase{"OnsetRowZero", WithField(kOnset, 1, "0")},
        CraftedCase{"OnsetSecondsNotFinite", WithField(kOnset, 2, "nan")},
        CraftedCase{"OnsetSecondsBeyondAnySound", WithField(kOnset, 2, "1e300")},
        CraftedCase{"SettingsRideNegative", WithField(kSettings, 1, "ride=-5")},
        CraftedCase{"SettingsBufferBeyondTheSlider", WithField(kSettings, 2, "buffer=11")},
        CraftedCase{"SettingsSensitivityZero", WithField(kSettings, 3, "sensitivity=0")},
        CraftedCase{"SettingsFilterTwo", WithField(kSettings, 5, "filter=2")},
        CraftedCase{"SetupInputWithABlank", WithField(kSetup, 1, "input=usb mic")},
        CraftedCase{"SetupInputAPath", WithField(kSetup, 1, "input=../../etc/passwd")},
        CraftedCase{"SetupInputTooLong", WithField(kSetup, 1, "input=" + std::string(128, 'a'))},
        CraftedCase{"SetupEventWithALineBreak", WithField(kSetup, 2, "event=a\\nb")},
        CraftedCase{"SetupEventWithAnEscapeCharacter", WithField(kSetup, 2, "event=a\x1b[2Jb")},
        CraftedCase{"SetupEventUntrimmed", WithField(kSetup, 2, "event= Кубок")},
        CraftedCase{"SetupEventTooLong", WithField(kSetup, 2, "event=" + std::string(201, 'a'))},
        CraftedCase{"SetupWebTwo", WithField(kSetup, 3, "web=2")},
        CraftedCase{"SetupPortZero", WithField(kSetup, 4, "port=0")},
        CraftedCase{"SetupPortBeyondAnyPort", WithField(kSetup, 4, "port=65536")},
        CraftedCase{"SetupPortNotANumber", WithField(kSetup, 4, "port=80x")},
        CraftedCase{"SetupKeysSwapped", WithField(WithField(kSetup, 1, "event=Кубок"), 2, "input=usb-mic.2")},
        CraftedCase{"SetupWithAFieldTooMany", kSetup.substr(0, kSetup.size() - 1) + "\tx=1\n"},
        CraftedCase{"SetupWithoutItsPort", "setup\tinput=\tevent=\tweb=0\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The last setup of a ride is the one read back, its texts exactly as written.
TEST(JournalFormat, ReadsBackTheLastSetup) {
    const JournalContents::Setup first{"alsa_input.usb-Audio-00.analog-stereo", "Кубок\\Осени", true, 8093};
    const JournalContents::Setup second{"", "Кубок «Осень» 2027", false, 65535};
    // In the second round the later setup has an empty input and the web switch off. These must
    // replace the earlier values, not be taken as missing. Its port, 65535, is the highest that is
    // accepted.
    for (const auto& last : {first, second}) {
        const JournalContents j =
            ParseJournal(JournalHeaderLine("x") + JournalSetupLine(first) + JournalSetupLine(last));
        EXPECT_EQ(j.skippedLines, 0);
        ASSERT_TRUE(j.setup);
        EXPECT_EQ(*j.setup, last);
    }
}

TEST(JournalValues, ABeatOfARideThatIsNotRunningIsDropped) {
    const CraftedJournal good;
    const std::string stopped = good.before + kStop;
    const JournalContents j = ParseJournal(stopped + kBeat);
    EXPECT_EQ(j.skippedLineNumbers, std::vector<std::int64_t>{7});
    EXPECT_FALSE(j.running);
    EXPECT_EQ(j.clock, ClockAt(14, 9));
}

TEST(JournalValues, AJournalOfAnEarlierVersionIsReadWithoutRealTimes) {
    const std::string text = JournalHeaderLine("x") + JournalStartLine(false, "x", "-", 1, ClockAt(0, 0)) +
                             JournalPassLine(1, "00:00:12:45", 12.34, ClockAt(12, 29));
    const JournalContents j = ParseJournal(text);
    EXPECT_EQ(j.skippedLines, 0);
    EXPECT_TRUE(j.running);
    // Without a real time in its lines the ride still counts as running, but there is no last
    // running moment, so code that uses it must allow for it being empty.
    EXPECT_FALSE(j.lastRunning);
    EXPECT_EQ(j.passes, 1);
    EXPECT_FALSE(j.setup);
}

}  // namespace
}  // namespace korvane
