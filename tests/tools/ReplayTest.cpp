#include "replay/Replay.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "export/TextExport.h"
#include "export/WorkbookExport.h"
#include "replay/ReplayOptions.h"
#include "results/Columns.h"
#include "results/LapTable.h"
#include "results/Standings.h"
#include "support/ClickTrack.h"
#include "support/TempDir.h"

namespace korvane::replay {
namespace {

// A recorded race of 12 s: six clicks, numbers typed ahead for each.
const std::vector<double> kClicks = {1.0, 2.5, 4.04, 6.2, 8.0, 9.53};
const char* const kNumbers = "7\n12\n7\n\n12\n7\n";

// Stamped at the first detector tick after each click's 100-sample buffer completes.
const char* const kPassLog =
    "Участник №\tВремя\n"
    "7\t00:00:01:09\n"
    "12\t00:00:02:59\n"
    "7\t00:00:04:09\n"
    "\t00:00:06:29\n"
    "12\t00:00:08:09\n"
    "7\t00:00:09:59\n";
const char* const kLapTable =
    "Участник №\tКруг 1\tКруг 2\tКруг 3\n"
    "7\t00:00:01:09\t00:00:04:09\t00:00:09:59\n"
    "12\t00:00:02:59\t00:00:08:09\t\n";

// The lap table above as the form's grid holds it.
struct ExpectedLapGrid : LapTable {
    ExpectedLapGrid() : LapTable(4, 3) {
        const std::vector<std::vector<std::string>> rows = {
            {"Участник №", "Круг 1", "Круг 2", "Круг 3"},
            {"7", "00:00:01:09", "00:00:04:09", "00:00:09:59"},
            {"12", "00:00:02:59", "00:00:08:09", ""}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) SetCell(c, r, rows[r][c]);
    }
};

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

struct Replay : ::testing::Test {
    Replay() {
        test::ClickTrack::Of(12.0, kClicks).Write(Wav());
        test::TempDir::Write(Numbers(), kNumbers);
    }
    std::string Wav() const { return dir.Path("race.wav"); }
    std::string Numbers() const { return dir.Path("numbers.txt"); }

    Outcome Run(std::vector<std::string> args) const {
        std::ostringstream out;
        std::ostringstream err;
        const int status = ReplayMain(args, out, err);
        return {status, out.str(), err.str()};
    }

    test::TempDir dir;
};

TEST_F(Replay, PrintsThePassLogAndTheLapTable) {
    const Outcome o = Run({Wav(), "--numbers", Numbers(), "--delay", "3"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, std::string(kPassLog) + "\n" + kLapTable);
    EXPECT_EQ(o.err, "");
}

TEST_F(Replay, ExactAddsTheMomentOfEachPassesFirstLoudSample) {
    const Outcome o = Run({Wav(), "--numbers", Numbers(), "--delay", "3", "--exact"});
    EXPECT_EQ(o.status, 0);
    // 9.53 s is sample 210137 of 22050 per second.
    EXPECT_EQ(o.out, std::string("Участник №\tВремя\n"
                                 "7\t00:00:01:09\t1.000000\n"
                                 "12\t00:00:02:59\t2.500000\n"
                                 "7\t00:00:04:09\t4.040000\n"
                                 "\t00:00:06:29\t6.200000\n"
                                 "12\t00:00:08:09\t8.000000\n"
                                 "7\t00:00:09:59\t9.530023\n"
                                 "\n") +
                         kLapTable);
}

TEST_F(Replay, StandingsFollowTheLapTable) {
    const Outcome o = Run({Wav(), "--numbers", Numbers(), "--delay", "3", "--standings"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, std::string(kPassLog) + "\n" + kLapTable + "\n" +
                         FormatStandingsTsv(ComputeStandings(*std::make_unique<ExpectedLapGrid>())));
}

// With --exact the standings carry the exact columns, measured between the clicks' first samples.
TEST_F(Replay, ExactStandingsAddTheLapsAsTheSoundTimedThem) {
    const Outcome o = Run({Wav(), "--numbers", Numbers(), "--delay", "3", "--standings", "--exact"});
    EXPECT_EQ(o.status, 0);
    const std::string standings = o.out.substr(o.out.rfind("\n\n") + 2);
    // 7 crossed at 1.0, 4.04 and 9.530023 s (sample 210137), 12 at 2.5 and 8.0 s.
    EXPECT_EQ(
        standings,
        "Место\tУчастник №\tКругов\tПоследний круг\tЛучший круг\tСредний круг\tОтставание\tЛучший круг, "
        "точно\tСредний круг, точно\n"
        "1\t7\t3\t00:00:05:50\t00:00:01:09\t00:00:03:20\t\t0:01.000\t0:03.177\n"
        "2\t12\t2\t00:00:05:50\t00:00:02:59\t00:00:04:05\t+1 круг\t0:02.500\t0:04.000\n");
}

struct Format {
    const char* name;
    const char* file;
    int format;
    int channels;
    int rateFactor;  // the file's rate over 22050
};

void PrintTo(const Format& f, std::ostream* os) {
    *os << f.name;
}

class RecordingFormats : public Replay, public ::testing::WithParamInterface<Format> {};

// Floating-point files hold -1 to 1 full scale: read as integers without scaling they are silence.
TEST_P(RecordingFormats, GiveTheSameRaceAtAnyRateAndChannelCount) {
    const Format& f = GetParam();
    const std::string path = dir.Path(f.file);
    test::ClickTrack::Of(12.0, kClicks).Write(path, f.format, f.channels, f.rateFactor);
    const Outcome o = Run({path, "--numbers", Numbers(), "--delay", "3"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, std::string(kPassLog) + "\n" + kLapTable);
}

INSTANTIATE_TEST_SUITE_P(
    Replay, RecordingFormats,
    ::testing::Values(Format{"Wav16", "r.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 1},
                      Format{"Wav24", "r.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 1},
                      Format{"WavFloat", "r.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 1},
                      Format{"WavDouble", "r.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, 1},
                      Format{"CafFloat", "r.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 1, 1},
                      Format{"CafDouble", "r.caf", SF_FORMAT_CAF | SF_FORMAT_DOUBLE, 1, 1},
                      Format{"FlacStereo44100", "r.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 2},
                      Format{"WavFloatStereo44100", "r.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 2},
                      Format{"CafDouble88200", "r.caf", SF_FORMAT_CAF | SF_FORMAT_DOUBLE, 1, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines are read as their rows come due, line n + 1 once pass n is stamped: what lies further is never
// read. A line of 64 bytes besides its CR LF is a number.
TEST_F(Replay, NumbersAreReadOnlyAsFarAsThePassesGo) {
    const std::string longNumber(64, '9');
    test::TempDir::Write(Numbers(), "7\r\n" + longNumber + "\r\n7\r\n\r\n" + longNumber + "\r\n7\r\n8\r\n" +
                                        std::string(100'000, 'x') + "\n");
    const Outcome o = Run({Wav(), "--numbers", Numbers(), "--delay", "3"});
    EXPECT_EQ(o.status, 0) << o.err;
    std::string passLog = kPassLog;
    for (std::size_t at; (at = passLog.find("\n12\t")) != std::string::npos;)
        passLog.replace(at + 1, 2, longNumber);
    EXPECT_EQ(o.out.substr(0, passLog.size()), passLog);
    EXPECT_EQ(o.err, "");
}

// A named pipe: the replay says it waits for a writer and takes each line as the writer sends it.
TEST_F(Replay, NumbersFromAPipeAreWaitedFor) {
    const std::string pipe = dir.Path("numbers.fifo");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::thread writer([&] {
        // Opening blocks until the replay opens the other end.
        std::ofstream to(pipe, std::ios::binary);
        for (const char c : std::string(kNumbers)) to.put(c).flush();
    });
    const Outcome o = Run({Wav(), "--numbers", pipe, "--delay", "3"});
    writer.join();
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, std::string(kPassLog) + "\n" + kLapTable);
    EXPECT_EQ(o.err, "korvane-replay: waiting for a writer to open the numbers pipe " + pipe + "\n");
}

// The tables are the replay's result: a standard output that does not take them is a failure.
TEST_F(Replay, AnOutputThatCannotBeWrittenIsStatusOne) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{Wav(), "--numbers", Numbers()}, std::vector<std::string>{"--help"}}) {
        SCOPED_TRACE(args.front());
        std::ofstream full("/dev/full");
        ASSERT_TRUE(full.is_open());
        std::ostringstream err;
        EXPECT_EQ(ReplayMain(args, full, err), kReplayOutputFailed);
        EXPECT_EQ(err.str(), "korvane-replay: cannot write the standard output: " +
                                 std::string(std::strerror(ENOSPC)) + "\n");
    }
}

TEST_F(Replay, AutostartStartsTheRideOnTheFirstClick) {
    // The watch reads the last sample of the last buffer every 10 ms: a click of 20 ms sets it off.
    test::ClickTrack track = test::ClickTrack::Of(12.0, kClicks);
    track.clickSamples = 441;
    const std::string wav = dir.Path("long-clicks.wav");
    track.Write(wav);
    const Outcome o = Run({wav, "--numbers", Numbers(), "--delay", "3", "--autostart"});
    EXPECT_EQ(o.status, 0) << o.err;
    // The watch starts the run at its tick at 1.01 s, when the first click has filled a buffer, and the
    // click itself is absorbed. Each other click is stamped at the first detector tick of the run after
    // its first loud buffer completes: 1.50, 3.10, 5.20, 7.00 and 8.60 s into the run.
    EXPECT_EQ(o.out,
              "Участник №\tВремя\n"
              "7\t00:00:01:49\n"
              "12\t00:00:03:09\n"
              "7\t00:00:05:18\n"
              "\t00:00:07:00\n"
              "12\t00:00:08:59\n"
              "\n"
              "Участник №\tКруг 1\tКруг 2\n"
              "7\t00:00:01:49\t00:00:05:18\n"
              "12\t00:00:03:09\t00:00:08:59\n");
}

TEST_F(Replay, ExactTimesCountFromTheAutostart) {
    test::ClickTrack track = test::ClickTrack::Of(12.0, kClicks);
    track.clickSamples = 441;
    const std::string wav = dir.Path("long-clicks.wav");
    track.Write(wav);
    const Outcome o = Run({wav, "--delay", "3", "--autostart", "--exact"});
    EXPECT_EQ(o.status, 0) << o.err;
    // The run started when 222 buffers of 100 samples had been metered; the second click is sample 55125.
    std::istringstream lines(o.out);
    std::string header, first;
    std::getline(lines, header);
    std::getline(lines, first);
    EXPECT_EQ(first, "\t00:00:01:49\t1.493197");
}

TEST_F(Replay, AnAutostartThatNeverGoesOffTimesNothing) {
    const std::string quiet = dir.Path("quiet.wav");
    test::ClickTrack::Of(5.0, {}).Write(quiet);
    const Outcome o = Run({quiet, "--autostart"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "Участник №\tВремя\n\nУчастник №\n\n");
}

TEST_F(Replay, TheClockEndsTheRide) {
    // A ride of 0 minutes ends at the first second, before the first click is stamped.
    const Outcome o = Run({Wav(), "--numbers", Numbers(), "--ride", "0"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "Участник №\tВремя\n\nУчастник №\n\n");
}

TEST_F(Replay, ExportsAreTheWindowsFiles) {
    const std::string base = dir.Path("result");
    const Outcome o = Run({Wav(), "--numbers", Numbers(), "--delay", "3", "--txt", base, "--xls", base});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, std::string(kPassLog) + "\n" + kLapTable);
    // Each of the two files says that it saved.
    EXPECT_EQ(o.err, "korvane-replay: Успешно сохранено!\nkorvane-replay: Успешно сохранено!\n");
    const ExpectedLapGrid expected;
    EXPECT_EQ(test::TempDir::Read(base + ".txt"), LapTableTextFile(expected));
    EXPECT_EQ(test::TempDir::Read(base + ".xls"), LapTableWorkbook(expected));
}

// The lap-table part of a replay's output: what follows the pass log's empty line.
std::string LapPart(const std::string& out) {
    const std::size_t gap = out.find("\n\n");
    return gap == std::string::npos ? std::string() : out.substr(gap + 2);
}

struct StrikeCase {
    const char* numbers;
    // The same crossings with the struck rows left without a number: they count nowhere either.
    const char* unnumbered;
    const char* passLog;
};

TEST_F(Replay, ADashLineStrikesItsCrossing) {
    const std::vector<StrikeCase> cases = {
        {"7\n-\n7\n\n12\n7\n", "7\n\n7\n\n12\n7\n",
         "Участник №\tВремя\n7\t00:00:01:09\n-\t00:00:02:59\n7\t00:00:04:09\n\t00:00:06:29\n12\t00:00:08:09\n"
         "7\t00:00:09:59\n"},
        {"-\n12\n7\n\n12\n-\n", "\n12\n7\n\n12\n\n",
         "Участник "
         "№\tВремя\n-\t00:00:01:09\n12\t00:00:02:59\n7\t00:00:04:09\n\t00:00:06:29\n12\t00:00:08:09\n"
         "-\t00:00:09:59\n"},
    };
    for (const StrikeCase& c : cases) {
        SCOPED_TRACE(c.numbers);
        test::TempDir::Write(Numbers(), c.unnumbered);
        const std::string plain = dir.Path("plain");
        const Outcome without =
            Run({Wav(), "--numbers", Numbers(), "--delay", "3", "--txt", plain, "--xls", plain});
        test::TempDir::Write(Numbers(), c.numbers);
        const std::string struck = dir.Path("struck");
        const Outcome o =
            Run({Wav(), "--numbers", Numbers(), "--delay", "3", "--txt", struck, "--xls", struck});
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out.substr(0, o.out.find("\n\n") + 1), c.passLog);
        EXPECT_EQ(LapPart(o.out), LapPart(without.out));
        EXPECT_NE(LapPart(o.out), kLapTable);
        EXPECT_EQ(test::TempDir::Read(struck + ".txt"), test::TempDir::Read(plain + ".txt"));
        EXPECT_EQ(test::TempDir::Read(struck + ".xls"), test::TempDir::Read(plain + ".xls"));
    }
}

struct Failure {
    const char* name;
    std::vector<std::string> args;  // "WAV" and "DIR/" stand for the recording and the test's folder
    int status;
    const char* err;  // a part of the diagnostics
    bool printsTables;
};

void PrintTo(const Failure& f, std::ostream* os) {
    *os << f.name;
}

class Failures : public Replay, public ::testing::WithParamInterface<Failure> {};

TEST_P(Failures, AreClearOnStandardErrorWithTheirStatus) {
    std::vector<std::string> args;
    for (std::string a : GetParam().args) {
        if (a == "WAV") a = Wav();
        if (a.rfind("DIR/", 0) == 0) a = dir.Path(a.substr(4));
        args.push_back(a);
    }
    test::TempDir::Write(dir.Path("notes.txt"), "not a recording");
    // A number too long in line 3 of the numbers, in time for the third pass.
    test::TempDir::Write(dir.Path("long.txt"), "7\n12\n" + std::string(65, '1') + "\r\n12\n");
    // Headers that claim a rate no recording has: 88 samples.
    for (const int rate : {1, 999, 768001}) {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(dir.Path("rate" + std::to_string(rate) + ".wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        const std::vector<short> samples(88, 1000);
        sf_writef_short(file, samples.data(), 88);
        sf_close(file);
    }
    const Outcome o = Run(args);
    EXPECT_EQ(o.status, GetParam().status);
    EXPECT_NE(o.err.find(GetParam().err), std::string::npos) << o.err;
    if (GetParam().printsTables) {
        EXPECT_EQ(o.out.rfind("Участник №\tВремя\n", 0), 0u) << o.out;
    } else {
        EXPECT_EQ(o.out, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replay, Failures,
    ::testing::Values(
        Failure{"MissingRecording", {"DIR/none.wav"}, 2, "none.wav»: файл не найден.", false},
        Failure{"NotARecording", {"DIR/notes.txt"}, 2, "notes.txt»: формат файла не распознан.", false},
        Failure{
            "MissingRecordingWithAutostart", {"DIR/none.wav", "--autostart"}, 2, "файл не найден.", false},
        Failure{"UnknownOption", {"WAV", "--fast"}, 2, "unknown option --fast", false},
        Failure{"BufferOutOfRange", {"WAV", "--buffer", "11"}, 2, "--buffer wants 0..10", false},
        Failure{"RideBeyond32Bits",
                {"WAV", "--ride", "99999999999"},
                2,
                "'99999999999' is not a valid integer value.",
                false},
        Failure{"MissingNumbers", {"WAV", "--numbers", "DIR/none.txt"}, 2, "numbers file", false},
        Failure{"NumbersAFolder", {"WAV", "--numbers", "DIR/"}, 2, "it is a folder", false},
        Failure{
            "NumberTooLong", {"WAV", "--numbers", "DIR/long.txt"}, 2, "line 3 of the numbers file", false},
        Failure{"NumbersEndless",
                {"WAV", "--numbers", "/dev/zero"},
                2,
                "line 1 of the numbers file /dev/zero is longer than 64 bytes",
                false},
        Failure{"RateOfOneHertz",
                {"DIR/rate1.wav"},
                2,
                "rate1.wav»: частота записи 1 Гц не поддерживается",
                false},
        Failure{"RateBelowTheLeast",
                {"DIR/rate999.wav"},
                2,
                "частота записи 999 Гц не поддерживается: допустимо от 1000 до 768000 Гц.",
                false},
        Failure{"RateAboveTheMost", {"DIR/rate768001.wav"}, 2, "частота записи 768001 Гц", false},
        Failure{"TextIntoAMissingFolder",
                {"WAV", "--numbers", "DIR/notes.txt", "--txt", "DIR/no/such"},
                1,
                "Не удалось сохранить файл",
                true},
        Failure{"WorkbookIntoAMissingFolder",
                {"WAV", "--numbers", "DIR/notes.txt", "--xls", "DIR/no/such"},
                1,
                "Не удалось сохранить файл",
                true},
        Failure{"NothingToSave", {"WAV", "--txt", "DIR/out"}, 1, "Нефиг писать!", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Replay, HelpPrintsTheUsage) {
    const Outcome o = Run({"--help"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, ReplayUsage());
    EXPECT_EQ(o.err, "");
}

}  // namespace
}  // namespace korvane::replay
