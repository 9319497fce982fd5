#include "app/RideReview.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/MainForm.h"
#include "app/RideDriver.h"
#include "audio/CaptureDevice.h"
#include "audio/SoundEnvelope.h"
#include "replay/Replay.h"
#include "results/Standings.h"
#include "store/JournalFormat.h"
#include "store/RidesFolder.h"
#include "support/FolderSnapshot.h"
#include "support/FormFixture.h"
#include "support/TempDataHome.h"
#include "support/TempDir.h"
#include "ui/Error.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// The golden replay cases: each case's recording re-timed through the review's code gives the very
// pass times (and exact moments) that korvane-replay printed for the same settings.
struct GoldenCase {
    std::string name;
    std::string track;
    RetimeSettings settings;
};

std::vector<GoldenCase> ReadCases() {
    std::vector<GoldenCase> cases;
    std::ifstream in(std::string(KORVANE_GOLDEN) + "/cases.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        GoldenCase c;
        words >> c.name >> c.track;
        std::string w;
        while (words >> w) {
            auto next = [&] {
                std::string v;
                words >> v;
                return v;
            };
            if (w == "--buffer") c.settings.buffer = std::stoi(next());
            if (w == "--sensitivity") c.settings.sensitivity = std::stoi(next());
            if (w == "--delay") c.settings.delay = std::stoi(next());
            if (w == "--ride") c.settings.rideMinutes = next();
            if (w == "--filter") c.settings.filter = true;
            if (w == "--autostart") c.settings.autostart = true;
        }
        cases.push_back(c);
    }
    return cases;
}

// The pass log's times and exact moments as the replay printed them: "time" or "time<TAB>exact".
std::vector<std::string> PrintedPasses(const std::string& out, bool exact) {
    std::vector<std::string> passes;
    std::istringstream in(out);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line) && !line.empty()) {
        const std::string rest = line.substr(line.find('\t') + 1);
        passes.push_back(exact ? rest : rest.substr(0, rest.find('\t')));
    }
    return passes;
}

TEST(RideReview, ReTimesEveryGoldenRecordingAsTheReplayPrintedIt) {
    test::TempDir dir;
    const std::string make = std::string(KORVANE_GOLDEN_TRACKS) + " " + dir.Path();
    ASSERT_EQ(std::system(make.c_str()), 0);
    const auto cases = ReadCases();
    ASSERT_GE(cases.size(), 10u);
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected =
            test::TempDir::Read(std::string(KORVANE_GOLDEN) + "/expected/" + c.name + ".out");
        const bool exact = expected.find('.') != std::string::npos;
        const RetimedRide ride = RetimeRide(dir.Path(c.track), c.settings);
        ASSERT_EQ(ride.outcome, Retiming::Outcome::Done);
        // The filter's blocks are drawn: there are some exactly when it is on (the tones outlast a tick).
        EXPECT_EQ(ride.blocked.empty(), !c.settings.filter);
        for (const BlockedSpan& b : ride.blocked) EXPECT_LT(b.from, b.to);
        std::vector<std::string> got;
        for (const RetimedPass& p : ride.passes) {
            char seconds[64];
            std::snprintf(seconds, sizeof seconds, "%.6f", p.exactSeconds);
            got.push_back(exact ? p.time + "\t" + seconds : p.time);
        }
        EXPECT_EQ(got, PrintedPasses(expected, exact));
    }
}

LoggedPass Logged(const std::string& time, bool struck = false, bool byOperator = false) {
    return {0, "", time, struck, byOperator};
}

RetimedPass Retimed(const std::string& time) {
    return {0, time, {}, 0.0};
}

struct CompareCase {
    const char* name;
    std::vector<LoggedPass> logged;
    std::vector<RetimedPass> retimed;
    int moved;
    int added;
    int lost;
};

class ComparePassesTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(ComparePassesTest, CountsMovedNewAndLost) {
    const CompareCase& c = GetParam();
    const PassDifferences d = ComparePasses(c.logged, c.retimed, 100);
    EXPECT_EQ(d.moved, c.moved);
    EXPECT_EQ(d.added, c.added);
    EXPECT_EQ(d.lost, c.lost);
    EXPECT_EQ(d.items.size(), c.retimed.size() + static_cast<std::size_t>(c.lost));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ComparePassesTest,
    ::testing::Values(
        CompareCase{"Same",
                    {Logged("00:00:01:09"), Logged("00:00:05:00")},
                    {Retimed("00:00:01:09"), Retimed("00:00:05:00")},
                    0,
                    0,
                    0},
        CompareCase{"MovedWithinTheDeadTime", {Logged("00:00:01:09")}, {Retimed("00:00:01:59")}, 1, 0, 0},
        CompareCase{
            "BeyondTheDeadTimeIsLostAndNew", {Logged("00:00:01:09")}, {Retimed("00:00:02:19")}, 0, 1, 1},
        // The dead time itself still pairs, in either direction; a hundredth more does not.
        CompareCase{
            "ExactlyTheDeadTimeLaterIsMoved", {Logged("00:00:01:09")}, {Retimed("00:00:02:09")}, 1, 0, 0},
        CompareCase{
            "ExactlyTheDeadTimeEarlierIsMoved", {Logged("00:00:02:09")}, {Retimed("00:00:01:09")}, 1, 0, 0},
        CompareCase{
            "AHundredthBeyondTheDeadTime", {Logged("00:00:01:09")}, {Retimed("00:00:02:10")}, 0, 1, 1},
        CompareCase{"ASecondRiderCaught",
                    {Logged("00:00:01:09")},
                    {Retimed("00:00:01:09"), Retimed("00:00:01:39")},
                    0,
                    1,
                    0},
        // The unchanged pass keeps its own partner; the neighbour is no move of it.
        CompareCase{"ExactPairsFirst",
                    {Logged("00:00:01:00"), Logged("00:00:01:50")},
                    {Retimed("00:00:01:50")},
                    0,
                    0,
                    1},
        // The re-timed pass before the unchanged one is nearer to it than to its own pass: the unchanged
        // pass is still paired with itself, and the earlier one moved, not both.
        CompareCase{"AnUnmovedPassKeepsItselfBeforeANearerNeighbour",
                    {Logged("00:00:01:00"), Logged("00:00:01:50")},
                    {Retimed("00:00:01:40"), Retimed("00:00:01:50")},
                    1,
                    0,
                    0},
        CompareCase{
            "AStruckRowCountsNowhere", {Logged("00:00:01:09", true)}, {Retimed("00:00:01:09")}, 0, 1, 0},
        // A pass stamped by hand or put in is no pass of the sound: never lost, never paired.
        CompareCase{"TheOperatorsPassCountsNowhere",
                    {Logged("00:00:01:09"), Logged("00:00:02:00", false, true)},
                    {Retimed("00:00:01:09")},
                    0,
                    0,
                    0},
        CompareCase{"NothingReTimed", {Logged("00:00:01:09"), Logged("00:00:03:09")}, {}, 0, 0, 2}),
    [](const ::testing::TestParamInfo<CompareCase>& info) { return std::string(info.param.name); });

TEST(RideReview, DifferencesAreToldInWords) {
    PassDifferences d;
    EXPECT_EQ(DifferencesText(d), "Отличий нет");
    d.added = 1;
    EXPECT_EQ(DifferencesText(d), "1 отличие: новых 1, пропавших 0, сдвинутых 0");
    d.lost = 2;
    EXPECT_EQ(DifferencesText(d), "3 отличия: новых 1, пропавших 2, сдвинутых 0");
    d.moved = 8;
    EXPECT_EQ(DifferencesText(d), "11 отличий: новых 1, пропавших 2, сдвинутых 8");
}

// A ride recorded and journaled by the form itself, reviewed: listed, opened, re-timed, and its folder
// holds the same bytes afterwards.
TEST(RideReview, OpeningAPastRideListsItReTimesItAndChangesNothing) {
    test::TempDataHome home;
    {
        test::FormFixture fx;
        test::RealTimeFollowsLoop(fx);
        test::RideDriver ride(fx);
        ride.Start();
        ride.RunFor(500ms);
        ride.Pass();
        ride.Type(0, 1, "7");
        ride.RunFor(1s);
        ride.Pass();
        fx.form->StrikePasses({2}, true);
        ride.RunFor(1s);
        ride.Pass();
        ride.RunFor(300ms);
        ride.Stop();
        fx.form->Journal().RideEnded(RideEnd::WindowClosed);
    }
    const auto before = test::FolderSnapshot(RidesFolder());
    const auto rides = ListRidesForReview(RidesFolder());
    ASSERT_EQ(rides.size(), 1u);
    EXPECT_EQ(rides[0].passes, 3);
    EXPECT_FALSE(rides[0].length.empty());

    const ReviewedRide reviewed = OpenReviewedRide(rides[0].journal);
    ASSERT_EQ(reviewed.passes.size(), 3u);
    EXPECT_EQ(reviewed.passes[0].number, "7");
    EXPECT_TRUE(reviewed.passes[1].struck);
    const RetimedRide retimed = RetimeRide(reviewed.recording, reviewed.settings);
    ASSERT_EQ(retimed.outcome, Retiming::Outcome::Done);
    // The recording re-timed with the ride's own settings gives the ride's own passes.
    ASSERT_EQ(retimed.passes.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(retimed.passes[i].time, reviewed.passes[i].time);
    const PassDifferences d = ComparePasses(reviewed.passes, retimed.passes, 100);
    // The struck row counts nowhere: its crossing, heard again, is new.
    EXPECT_EQ(d.added, 1);
    EXPECT_EQ(d.moved + d.lost, 0);
    const auto envelope = audio::SoundEnvelope::OfRecording(reviewed.recording.string());
    EXPECT_GT(envelope.Samples(), 22050 * 3);
    EXPECT_EQ(test::FolderSnapshot(RidesFolder()), before);
}

// An input whose first buffer comes long after the Start (a sound server takes its time to deliver):
// the recording and the sound positions hold silence for the time before it, so the click in that
// buffer lies in the recording where the race time heard it, and the recording re-timed, with or
// without the journal, stamps it where the ride did.
TEST(RideReview, TheTimeBeforeTheInputsFirstBufferIsSilenceInTheRecording) {
    test::TempDataHome home;
    std::filesystem::path journal;
    std::int64_t silence = 0;
    std::int64_t recorded = 0;
    {
        test::FormFixture fx;
        test::RealTimeFollowsLoop(fx);
        MainForm& f = *fx.form;
        fx.loop.Dispatch([&] { f.Ui().startButton.Click(); });
        fx.loop.ProcessMessages();
        const auto n = static_cast<std::int64_t>(f.Capture().BufferSamples());
        fx.RunFor(650ms);
        // The first buffer, a click at its start, comes now: 0.65 s of race time less the buffer's
        // length came before it, in whole buffers.
        // Then one buffer each buffer period, as a sound card delivers, for half a second.
        const int buffers = static_cast<int>(22050 / 2 / n);
        for (int b = 0; b <= buffers; ++b) {
            for (std::int64_t i = 0; i < n; ++i)
                fx.device.SetSample(static_cast<std::size_t>(i), b == 0 && i < 60 ? 20000 : 0);
            fx.device.Complete();
            fx.RunFor(audio::SamplesDuration(n));
        }
        ASSERT_EQ(f.CurrentRide().NextRow(), 2);
        silence = (22050 * 65 / 100 - n + n / 2) / n * n;
        recorded = silence + (buffers + 1) * n;
        EXPECT_EQ(f.Heard().RideSample(), recorded);
        fx.loop.Dispatch([&] { f.Ui().stopButton.Click(); });
        fx.loop.ProcessMessages();
        journal = f.Journal().Path();
        f.Journal().RideEnded(RideEnd::WindowClosed);
        // The form goes with its recorder, whose writer finishes the recording first.
    }

    const ReviewedRide reviewed = OpenReviewedRide(journal);
    ASSERT_EQ(reviewed.passes.size(), 1u);
    EXPECT_NEAR(reviewed.contents.cells[0].exactSeconds, static_cast<double>(silence) / 22050, 1e-6);
    EXPECT_EQ(audio::SoundEnvelope::OfRecording(reviewed.recording.string()).Samples(), recorded);
    RetimeSettings alone = reviewed.settings;
    alone.heard.clear();
    for (const RetimeSettings& settings : {reviewed.settings, alone}) {
        const RetimedRide retimed = RetimeRide(reviewed.recording, settings);
        ASSERT_EQ(retimed.passes.size(), 1u);
        EXPECT_EQ(retimed.passes[0].time, reviewed.passes[0].time);
        EXPECT_NEAR(retimed.passes[0].exactSeconds, static_cast<double>(silence) / 22050, 1e-9);
    }
}

// A ride that Autostart started on a sound longer than a buffer is re-timed as Autostart started it: the
// review (and the replay, which finds the journal beside the recording) arms Autostart, the sound that
// started the clock is no pass, and every pass is where the ride had it.
TEST(RideReview, ARideStartedByAutostartIsReTimedAsAutostartStartedIt) {
    test::TempDataHome home;
    std::filesystem::path journal;
    std::vector<std::string> live;
    {
        test::FormFixture fx;
        test::RealTimeFollowsLoop(fx);
        test::RideDriver ride(fx);
        MainForm& f = *fx.form;
        fx.loop.Dispatch([&] { f.Ui().autostartBox.SetChecked(true); });
        ride.RunFor(300ms);
        ride.Sound(900);
        ASSERT_TRUE(fx.loop.RunUntil([&] { return f.Ui().secondTick.Enabled(); }, fx.clock.Now() + 1s));
        for (const ui::Nanos gap : {ui::Nanos(700ms), ui::Nanos(1300ms), ui::Nanos(450ms), ui::Nanos(2s)}) {
            ride.RunFor(gap);
            live.push_back(ride.Pass());
        }
        ride.RunFor(500ms);
        ride.Stop();
        journal = f.Journal().Path();
        f.Journal().RideEnded(RideEnd::WindowClosed);
    }
    const ReviewedRide reviewed = OpenReviewedRide(journal);
    EXPECT_TRUE(reviewed.settings.autostart);
    ASSERT_EQ(reviewed.passes.size(), live.size());
    const RetimedRide retimed = RetimeRide(reviewed.recording, reviewed.settings);
    ASSERT_EQ(retimed.outcome, Retiming::Outcome::Done);
    std::vector<std::string> again;
    for (const RetimedPass& p : retimed.passes) again.push_back(p.time);
    EXPECT_EQ(again, live);
    EXPECT_EQ(ComparePasses(reviewed.passes, retimed.passes, 100).Count(), 0);

    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(replay::ReplayMain({reviewed.recording.string(), "--ride", "60"}, out, err), 0) << err.str();
    EXPECT_EQ(PrintedPasses(out.str(), false), live) << out.str();
}

// The form's pass log, rows from 1 that hold a time.
std::vector<LoggedPass> FormLog(const MainForm& f) {
    std::vector<LoggedPass> rows;
    for (std::int32_t row = 1; row < f.CurrentRide().NextRow(); ++row)
        rows.push_back({row, f.Ui().passLog.Cell(0, row), f.Ui().passLog.Cell(1, row),
                        f.Ui().passLog.RowStruck(row),
                        !f.Ui().passLog.RowNote(row).empty() || !f.CurrentRide().Row(row).onset});
    return rows;
}

std::string Later(const std::string& time, Hundredths by) {
    return FormatPassTime(*ParsePassTime(time) + by);
}

// A ride of three passes, numbers 7 and 12 typed, changed by a re-timing: a pass the re-timing moved
// within the dead time takes its new time and keeps its number, a pass it lost is struck with its number
// listed, a pass it found anew is put in at its time; the journal holds it all, and a restore of the
// journal shows the applied log.
TEST(RideReview, ApplyCarriesNumbersListsTheUnmatchedAndIsJournaled) {
    struct Case {
        const char* name;
        std::vector<int> retimed;  // which old pass each re-timed one is near (-1: far from all), in order
        std::vector<Hundredths> shift;
        std::vector<std::string> numbers;
        std::vector<bool> struck;
        // Each row's time afterwards: the old pass's (i) or the re-timed pass's (-1 - i).
        std::vector<int> timeOf;
        // The numbers left without a pass, with their rows.
        std::vector<std::pair<std::string, std::int32_t>> unmatched = {{"12", 2}};
    };
    const std::vector<Case> cases = {
        // 7 moves by 0.2 s; 12 finds nothing within a second; the third pass stays; two more come.
        {"MoreThanBefore",
         {0, 2, 2, 2},
         {20, 0, 300, 500},
         {"7", "12", "", "", ""},
         {false, true, false, false, false},
         {-1, 1, 2, -3, -4}},
        // Only the first survives: the other rows are struck.
        {"FewerThanBefore", {0}, {0}, {"7", "12", ""}, {false, true, true}, {0, 1, 2}},
        // 12's pass comes exactly the dead time later: still its own, the number carried.
        {"ExactlyTheDeadTimeLater",
         {0, 1, 2},
         {0, 100, 0},
         {"7", "12", ""},
         {false, false, false},
         {0, -2, 2},
         {}},
        // A hundredth more: 12's row is struck, the pass comes anew beneath it.
        {"AHundredthBeyondTheDeadTime",
         {0, 1, 2},
         {0, 101, 0},
         {"7", "12", "", ""},
         {false, true, false, false},
         {0, 1, -2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDataHome home;
        test::FormFixture fx;
        test::RealTimeFollowsLoop(fx);
        test::RideDriver ride(fx);
        MainForm& f = *fx.form;
        ride.Start();
        ride.RunFor(500ms);
        ride.Pass();
        ride.Type(0, 1, "7");
        ride.RunFor(2s);
        ride.Pass();
        ride.Type(0, 2, "12");
        ride.RunFor(2s);
        ride.Pass();
        ride.RunFor(300ms);
        const std::vector<LoggedPass> before = FormLog(f);
        ASSERT_EQ(before.size(), 3u);
        std::vector<RetimedPass> retimed;
        for (std::size_t i = 0; i < c.retimed.size(); ++i)
            retimed.push_back({static_cast<std::int32_t>(i + 1),
                               Later(before[static_cast<std::size_t>(c.retimed[i])].time, c.shift[i]),
                               {},
                               0.0});

        // Not while the ride runs.
        EXPECT_FALSE(ApplyRetimedPasses(f, retimed, 100).refusal.empty());
        EXPECT_EQ(FormLog(f), before);
        ride.Stop();
        // Nor to another ride than the form's own.
        EXPECT_FALSE(
            ApplyRetimedPasses(f, f.Journal().Path().string() + ".other", retimed, 100).refusal.empty());
        EXPECT_EQ(FormLog(f), before);

        const AppliedPasses applied = ApplyRetimedPasses(f, retimed, 100);
        ASSERT_TRUE(applied.refusal.empty());
        const std::vector<LoggedPass> after = FormLog(f);
        ASSERT_EQ(after.size(), c.numbers.size());
        for (std::size_t i = 0; i < after.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(after[i].number, c.numbers[i]);
            EXPECT_EQ(after[i].struck, c.struck[i]);
            const int from = c.timeOf[i];
            EXPECT_EQ(after[i].time, from >= 0 ? before[static_cast<std::size_t>(from)].time
                                               : retimed[static_cast<std::size_t>(-1 - from)].time);
        }
        std::vector<std::pair<std::string, std::int32_t>> unmatched;
        for (const LoggedPass& row : applied.unmatched) unmatched.emplace_back(row.number, row.row);
        EXPECT_EQ(unmatched, c.unmatched);
        for (const auto& [number, row] : c.unmatched)
            EXPECT_NE(
                UnmatchedText(applied.unmatched).find("строка " + std::to_string(row) + ": № " + number),
                std::string::npos);
        // The lap table follows the new log: 7's lap at its new time.
        EXPECT_EQ(f.Ui().lapTable.Cell(1, 1), after[0].time);

        // What a restore after a crash rebuilds from the journal.
        EXPECT_EQ(LoggedPasses(ReadJournal(f.Journal().Path())), after);
    }
}

// Everything of a pass-log row that "Применить" may have to keep.
struct KeptRow {
    std::string number;
    std::string time;
    bool struck = false;
    std::string note;
    std::optional<std::int64_t> onset;

    bool operator==(const KeptRow&) const = default;
};

void PrintTo(const KeptRow& r, std::ostream* os) {
    *os << "{" << r.number << ", " << r.time << (r.struck ? ", struck" : "") << ", " << r.note << ", "
        << (r.onset ? std::to_string(*r.onset) : "-") << "}";
}

std::vector<KeptRow> KeptRows(const MainForm& f) {
    std::vector<KeptRow> rows;
    for (std::int32_t row = 1; row < f.CurrentRide().NextRow(); ++row)
        rows.push_back({f.Ui().passLog.Cell(0, row), f.Ui().passLog.Cell(1, row),
                        f.Ui().passLog.RowStruck(row), f.Ui().passLog.RowNote(row),
                        f.CurrentRide().Row(row).onset});
    return rows;
}

// The ride of a form still open, once its recording's writer has put down all the ride heard but the
// block its encoder keeps until the recording is finished: the writer keeps real time, the test's ride
// runs in simulated time ahead of it.
ReviewedRide OpenRecordedRide(const MainForm& f) {
    constexpr std::int64_t kEncoderBlock = 4608;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        ReviewedRide reviewed = OpenReviewedRide(f.Journal().Path());
        std::int64_t recorded = 0;
        try {
            recorded = audio::SoundEnvelope::OfRecording(reviewed.recording.string()).Samples();
        } catch (const std::exception&) {
            // Nothing of it on the disk yet.
        }
        if (recorded + kEncoderBlock >= f.Heard().RideSample() || std::chrono::steady_clock::now() > deadline)
            return reviewed;
        std::this_thread::sleep_for(10ms);
    }
}

// A ride with what the operator adds to the sound's passes: two passes stamped by hand with their
// numbers, one put in afterwards, a struck row, numbers typed. "Применить" changes only the passes that
// came from the sound: its own re-timing changes nothing at all (exact onsets included), and a re-timing
// that moves one pass, loses one and finds one more changes those three alone, says so, and the journal
// has it.
TEST(RideReview, ApplyChangesOnlyThePassesOfTheSound) {
    struct Case {
        const char* name;
        bool changed;
    };
    for (const Case c : {Case{"Untouched", false}, Case{"Changed", true}}) {
        SCOPED_TRACE(c.name);
        test::TempDataHome home;
        test::FormFixture fx;
        test::RealTimeFollowsLoop(fx);
        test::RideDriver ride(fx);
        MainForm& f = *fx.form;
        const auto byHand = [&] {
            fx.loop.Dispatch([&] { f.Ui().manualPassButton.Click(); });
            fx.loop.ProcessMessages();
        };
        ride.Start();
        ride.RunFor(500ms);
        ride.Pass();
        ride.Type(0, 1, "7");
        ride.RunFor(1200ms);
        byHand();
        ride.Type(0, 2, "31");
        ride.RunFor(900ms);
        ride.Pass();
        ride.Type(0, 3, "12");
        ride.RunFor(1500ms);
        ride.Pass();
        ride.RunFor(1100ms);
        ride.Pass();
        ride.Type(0, 5, "9");
        ride.RunFor(700ms);
        byHand();
        ride.Type(0, 6, "44");
        ride.RunFor(1300ms);
        ride.Pass();
        ride.RunFor(400ms);
        ride.Stop();
        f.StrikePasses({4}, true);
        ASSERT_TRUE(f.AddPass("00:00:03:50", "15"));
        const std::vector<KeptRow> before = KeptRows(f);
        ASSERT_EQ(before.size(), 8u);

        const ReviewedRide reviewed = OpenRecordedRide(f);
        RetimedRide retimed = RetimeRide(reviewed.recording, reviewed.settings);
        ASSERT_EQ(retimed.outcome, Retiming::Outcome::Done);
        ASSERT_EQ(retimed.passes.size(), 5u);
        std::vector<KeptRow> expected = before;
        if (c.changed) {
            // 7's pass comes 0.3 s later, 9's is lost, one more comes at the end.
            std::vector<RetimedPass>& p = retimed.passes;
            p[0].time = Later(p[0].time, 30);
            p[0].exactSeconds += 0.3;
            p.erase(p.begin() + 3);
            p.push_back({6, Later(p.back().time, 500), {}, p.back().exactSeconds + 5.0});
            expected[0].time = p[0].time;
            expected[0].onset = std::llround(p[0].exactSeconds * 22050);
            expected[5].struck = true;
            expected.push_back({"", p.back().time, false, "", std::llround(p.back().exactSeconds * 22050)});
        }
        const AppliedPasses applied = ApplyRetimedPasses(f, f.Journal().Path(), retimed.passes, 100);
        ASSERT_TRUE(applied.refusal.empty()) << applied.refusal;
        EXPECT_EQ(KeptRows(f), expected);
        const std::string told = AppliedText(applied);
        if (c.changed) {
            EXPECT_EQ(applied.moved.size(), 1u);
            EXPECT_EQ(applied.added.size(), 1u);
            ASSERT_EQ(applied.unmatched.size(), 1u);
            EXPECT_EQ(applied.unmatched[0].number, "9");
            EXPECT_NE(told.find("сдвинуто 1, добавлено 1, вычеркнуто 1"), std::string::npos) << told;
        } else {
            EXPECT_EQ(told, "Пересчёт ничего не изменил.");
        }
        // A restore after a crash rebuilds the applied log from the journal.
        EXPECT_EQ(LoggedPasses(ReadJournal(f.Journal().Path())), FormLog(f));
    }
}

// A row the operator struck keeps what he did whatever the re-timing hears there: its crossing heard
// again, moved or not heard at all, the row stays struck with its number and time, no pass comes anew
// in its place, and nothing is told as changed.
TEST(RideReview, ApplyLeavesAStruckRowAsTheOperatorStruckIt) {
    struct Case {
        const char* name;
        // What the re-timing does with the struck row's crossing: hears it where it was, later, or not.
        std::optional<Hundredths> shift;
    };
    for (const Case c :
         {Case{"HeardWhereItWas", 0}, Case{"HeardLater", 40}, Case{"NotHeard", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        test::TempDataHome home;
        test::FormFixture fx;
        test::RealTimeFollowsLoop(fx);
        test::RideDriver ride(fx);
        MainForm& f = *fx.form;
        ride.Start();
        for (const char* number : {"7", "12", "9"}) {
            ride.RunFor(1500ms);
            ride.Pass();
            ride.Type(0, f.CurrentRide().NextRow() - 1, number);
        }
        ride.RunFor(300ms);
        ride.Stop();
        f.StrikePasses({2}, true);
        const std::vector<KeptRow> before = KeptRows(f);
        ASSERT_EQ(before.size(), 3u);
        std::vector<RetimedPass> retimed;
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (i == 1 && !c.shift) continue;
            const Hundredths by = i == 1 ? *c.shift : 0;
            retimed.push_back({static_cast<std::int32_t>(retimed.size() + 1),
                               Later(before[i].time, by),
                               {},
                               static_cast<double>(*before[i].onset) / 22050 + by / 100.0});
        }
        const AppliedPasses applied = ApplyRetimedPasses(f, retimed, 100);
        ASSERT_TRUE(applied.refusal.empty()) << applied.refusal;
        EXPECT_EQ(KeptRows(f), before);
        EXPECT_TRUE(applied.unmatched.empty());
        EXPECT_EQ(AppliedText(applied), "Пересчёт ничего не изменил.");
    }
}

// Writes 16-bit mono samples at the ride's rate as a WAV recording.
void WriteRecording(const std::string& path, const std::vector<std::int16_t>& samples) {
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size())),
              static_cast<sf_count_t>(samples.size()));
    sf_close(file);
}

// A tone, a square wave of ten samples a period, from `from` seconds to `to`, in `seconds` of silence.
std::vector<std::int16_t> Tone(double seconds, double from, double to) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * 22050), 0);
    for (auto i = static_cast<std::size_t>(from * 22050);
         i < static_cast<std::size_t>(to * 22050) && i < samples.size(); ++i)
        samples[i] = (i / 5) % 2 == 0 ? 12000 : -12000;
    return samples;
}

// The filter blocks passes while a tone lasts; a tone still sounding when the recording ends leaves its
// block open, and the review shows it to the recording's end as it shows one the tone closed.
TEST(RideReview, TheFiltersBlockOpenAtTheRecordingsEndIsShown) {
    struct Case {
        const char* name;
        double toneEnds;
    };
    test::TempDir dir;
    const double length = 4.0;
    const double toneStarts = 1.0;
    for (const Case c : {Case{"ClosedByTheTonesEnd", 3.0}, Case{"OpenAtTheEnd", length}}) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path(std::string(c.name) + ".wav");
        WriteRecording(path, Tone(length, toneStarts, c.toneEnds));
        RetimeSettings settings;
        settings.filter = true;
        const RetimedRide ride = RetimeRide(path, settings);
        ASSERT_EQ(ride.outcome, Retiming::Outcome::Done);
        ASSERT_FALSE(ride.blocked.empty());
        const BlockedSpan& last = ride.blocked.back();
        const auto seconds = [](ui::Nanos t) { return static_cast<double>(t.count()) / 1e9; };
        // Within the tone, from soon after it starts to about its end (a buffer or two late at most).
        EXPECT_GE(seconds(ride.blocked.front().from), toneStarts);
        EXPECT_LT(seconds(ride.blocked.front().from), toneStarts + 0.5);
        EXPECT_NEAR(seconds(last.to), c.toneEnds, 0.3);
        EXPECT_LT(last.from, last.to);
    }
}

// The review draws the whole recording: its last block shorter than the reader's, and the last bin
// shorter than a bin's samples, are in the picture. The loudest samples are the very last one and the
// first of the last block.
TEST(SoundEnvelope, TheReviewsPictureHoldsTheRecordingsLastPartialBlock) {
    test::TempDir dir;
    for (const std::size_t length :
         {std::size_t{100}, std::size_t{16 * 7 + 1}, std::size_t{65536 + 16 * 3 + 5}, std::size_t{65536 * 2},
          std::size_t{65536 * 2 + 15}}) {
        SCOPED_TRACE(length);
        std::vector<std::int16_t> samples(length, 0);
        samples.back() = 30000;
        samples[(length - 1) / 65536 * 65536] = -30000;
        const std::string path = dir.Path("r" + std::to_string(length) + ".wav");
        WriteRecording(path, samples);
        const auto envelope = audio::SoundEnvelope::OfRecording(path);
        EXPECT_EQ(envelope.Samples(), static_cast<std::int64_t>(length));
        // At every level: the whole in one column, a few columns, and the last samples alone.
        for (const double perColumn : {static_cast<double>(length), static_cast<double>(length) / 3, 4.0}) {
            SCOPED_TRACE(perColumn);
            const auto columns = static_cast<std::size_t>(std::ceil(static_cast<double>(length) / perColumn));
            std::vector<audio::SoundEnvelope::Bin> bins(columns);
            envelope.Columns(0, perColumn, bins);
            ASSERT_FALSE(bins.back().Empty());
            EXPECT_EQ(bins.back().high, 30000);
            std::int16_t lowest = 0;
            for (const auto& bin : bins)
                if (!bin.Empty()) lowest = std::min(lowest, bin.low);
            EXPECT_EQ(lowest, -30000);
        }
    }
}

TEST(RideReview, AJournalThatIsNoRideIsRefusedInWords) {
    test::TempDir dir;
    const std::string path = dir.Path("2026-12-22_14-03-05.journal");
    test::TempDir::Write(path, "not a journal\n");
    try {
        OpenReviewedRide(path);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("нет журнала заезда"), std::string::npos);
    }
}

// Each column's lowest and highest sample against the samples themselves, from the whole recording in
// a few columns to a column narrower than a bin.
TEST(SoundEnvelope, ColumnsHoldTheLowestAndHighestOfTheirSamples) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> value(-32768, 32767);
    std::vector<std::int16_t> samples(200'003);
    for (auto& s : samples) s = static_cast<std::int16_t>(value(random) / (1 + value(random) % 7 + 7));
    audio::SoundEnvelope envelope;
    // In blocks that split bins.
    for (std::size_t at = 0; at < samples.size(); at += 1001)
        envelope.Append(std::span<const std::int16_t>(samples.data() + at,
                                                      std::min<std::size_t>(1001, samples.size() - at)));
    envelope.Finish();
    EXPECT_EQ(envelope.Samples(), 200'003);
    for (const double perColumn : {66667.67, 4096.0, 1000.0, 64.0, 16.0}) {
        SCOPED_TRACE(perColumn);
        std::vector<audio::SoundEnvelope::Bin> columns(3);
        const double first = 64.0 * 37;
        envelope.Columns(first, perColumn, columns);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const auto from = static_cast<std::size_t>(first + static_cast<double>(c) * perColumn);
            const auto to = std::min(
                samples.size(), static_cast<std::size_t>(first + static_cast<double>(c + 1) * perColumn));
            if (from >= samples.size()) {
                EXPECT_TRUE(columns[c].Empty());
                continue;
            }
            const auto [lo, hi] = std::minmax_element(samples.begin() + static_cast<std::ptrdiff_t>(from),
                                                      samples.begin() + static_cast<std::ptrdiff_t>(to));
            // Bins are whole: a column may reach a bin's width beyond its samples, never fall short.
            EXPECT_LE(columns[c].low, *lo);
            EXPECT_GE(columns[c].high, *hi);
            const std::size_t slackFrom =
                from - std::min<std::size_t>(from, static_cast<std::size_t>(perColumn) * 4 + 16);
            const std::size_t slackTo =
                std::min(samples.size(), to + static_cast<std::size_t>(perColumn) * 4 + 16);
            const auto [slo, shi] =
                std::minmax_element(samples.begin() + static_cast<std::ptrdiff_t>(slackFrom),
                                    samples.begin() + static_cast<std::ptrdiff_t>(slackTo));
            EXPECT_GE(columns[c].low, *slo);
            EXPECT_LE(columns[c].high, *shi);
        }
    }
    // Past the end, nothing.
    std::vector<audio::SoundEnvelope::Bin> beyond(2);
    envelope.Columns(300'000, 100, beyond);
    EXPECT_TRUE(beyond[0].Empty() && beyond[1].Empty());
}

TEST(SoundEnvelope, KeepsAQuarterOfTheSamplesBytesAndAThirdMoreForTheCoarserLevels) {
    audio::SoundEnvelope envelope;
    envelope.Append(std::vector<std::int16_t>(16 * 4096, 7));
    envelope.Finish();
    const std::size_t samplesBytes = 16 * 4096 * sizeof(std::int16_t);
    EXPECT_LE(envelope.Bytes(), samplesBytes / 4 * 4 / 3 + 64);
    EXPECT_EQ(envelope.Levels(), 7u);
}

}  // namespace
}  // namespace korvane
