/*
 * Checks how settings are read from and written to options.ini, at three levels: the text
 * functions ParseSettings and SettingsText by themselves, the form that loads the file in OnCreate
 * and saves it in OnClose or soon after a change, and the list of setting rows that ties file,
 * journal and controls together. Tests with a form run in a working folder of their own, because
 * the file is found by a relative name. A typical one plants a file, starts the form, changes a
 * control, and compares the file's bytes, the parsed values or the error boxes.
 */
#include "store/Settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "io/AtomicFile.h"
#include "store/IniFile.h"
#include "store/JournalFormat.h"
#include "store/SettingsSchema.h"
#include "support/FolderSnapshot.h"
#include "support/FormFixture.h"
#include "support/OrdinaryPermissions.h"
#include "support/TempWorkingDir.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::WriteBytes;

// The bytes of a first save with the window moved to 244, 130 and the controls at their defaults.
// The key order and the CRLF endings are part of what is checked.
const std::string kFirstClose =
    "[Options]\r\nX=244\r\nY=130\r\nBufferSize=0\r\nSensivity=8\r\nDelay=10\r\nRideTime=60\r\nFilterConst="
    "0\r\n";

// A file as Windows saves it as "Unicode": the byte-order mark FF FE, then UTF-16LE units.
std::string Utf16Le(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    // Low byte first: U+0422 becomes 22 04. A character beyond U+FFFF is already two units in the
    // literal, so its surrogates pass through one after the other.
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// Every test runs in a folder of its own as the working directory.
class SettingsTest : public ::testing::Test {
  protected:
    MainForm& Start() {
        // The new fixture is built before the old one is destroyed, and a reference from an
        // earlier Start then dangles. A test that starts twice must close the first form and be
        // done with it before this call.
        fx = std::make_unique<test::FormFixture>(",", false);
        MainForm& f = *fx->form;
        edit1Changes = 0;
        // Hooked in before OnCreate, so the changes raised while the file is read are counted. The
        // handler passes the event on to the form, which would otherwise miss it. f is itself a
        // reference, so the capture refers to the form and not to a local that ends with this
        // function.
        f.Ui().rideLengthEdit.OnChange = [this, &f] {
            ++edit1Changes;
            f.OnRideLengthChanged();
        };
        f.OnCreate();
        return f;
    }
    MainForm& StartWith(const std::string& ini) {
        // The file has to exist before Start, whose OnCreate reads it.
        WriteBytes("options.ini", ini);
        return Start();
    }

    // Declared ahead of fx, so the form is destroyed first, while this object still exists.
    test::TempWorkingDir dir;
    std::unique_ptr<test::FormFixture> fx;
    int edit1Changes = 0;
};

// What the window shows after start-up; the defaults are the form's own values.
struct Shown {
    int left = 167;
    int top = 97;
    bool positionSet = false;
    int bufferSize = 0;
    int sensivity = 8;
    int delay = 10;
    std::string rideTime = "60";
    bool filter = false;
    // The captions of the buffer, sensitivity and dead-time read-outs, in that order. The buffer
    // shows 10 + 50 * position (4 gives 210, 10 gives 510), the dead time a tenth of its position
    // with a decimal comma (7 gives 0,7).
    std::string readouts = "10 8 1";
    // Changes of the ride length while the file was read. A file value equal to the one already
    // shown, such as 0x3C for 60, raises none.
    int edit1Changes = 0;
};

struct ReadRow {
    const char* name;
    std::string file;
    Shown shown;
};

// GoogleTest finds PrintTo by its argument's type and uses it in failure messages; without it the
// row would print as raw bytes.
void PrintTo(const ReadRow& row, std::ostream* os) {
    *os << row.name;
}

class ReadSettingsFrom : public SettingsTest, public ::testing::WithParamInterface<ReadRow> {};

// Starts the form on the row's file and compares what the window shows with the row. A row names
// just the fields that differ from a fresh form, and the others are compared too, so a control
// that moved by mistake is caught.
TEST_P(ReadSettingsFrom, RestoresTheControls) {
    const Shown& want = GetParam().shown;
    const MainForm& f = StartWith(GetParam().file);
    EXPECT_EQ(f.Ui().Window.Left(), want.left);
    EXPECT_EQ(f.Ui().Window.Top(), want.top);
    EXPECT_EQ(f.Ui().Window.PositionSet(), want.positionSet);
    EXPECT_EQ(f.Ui().bufferSlider.Position(), want.bufferSize);
    EXPECT_EQ(f.Ui().sensitivitySlider.Position(), want.sensivity);
    EXPECT_EQ(f.Ui().deadTimeSlider.Position(), want.delay);
    EXPECT_EQ(f.Ui().rideLengthEdit.Text(), want.rideTime);
    EXPECT_EQ(f.Ui().lengthFilterBox.Checked(), want.filter);
    EXPECT_EQ(f.Ui().bufferReadout.Caption() + " " + f.Ui().sensitivityReadout.Caption() + " " +
                  f.Ui().deadTimeReadout.Caption(),
              want.readouts);
    EXPECT_EQ(edit1Changes, want.edit1Changes);
    // The reset the ride time ran leaves the window as start-up made it.
    EXPECT_EQ(f.Ui().elapsedLabel.Caption(), "00:00:00");
    EXPECT_EQ(f.Ui().passLog.Cell(0, 0), "Участник №");
    // Row 0 holds the heading, so a next row of 1 means that the reset has left a ride without
    // passes.
    EXPECT_EQ(f.CurrentRide().NextRow(), 1);
}

// Each key has a value inside its range that differs from the default, so a key that is skipped
// shows up.
const std::string kAllKeys =
    "[Options]\r\nX=-20\r\nY=2000\r\nBufferSize=4\r\nSensivity=2\r\nDelay=7\r\nRideTime=90\r\nFilterConst="
    "1\r\n";

// The form shows what the file gives in its controls, and each change raises the control's event:
// the read-outs follow the sliders, a new ride time resets the race once, a stored position is used.
INSTANTIATE_TEST_SUITE_P(
    Settings, ReadSettingsFrom,
    ::testing::Values(
        ReadRow{"EmptyFile", "", {}},
        ReadRow{"AllKeys",
                kAllKeys,
                {.left = -20,
                 .top = 2000,
                 .positionSet = true,
                 .bufferSize = 4,
                 .sensivity = 2,
                 .delay = 7,
                 .rideTime = "90",
                 .filter = true,
                 .readouts = "210 2 0,7",
                 .edit1Changes = 1}},
        ReadRow{"OnlyDelay", "[Options]\r\nDelay=3\r\n", {.delay = 3, .readouts = "10 8 0,3"}},
        ReadRow{"BufferSizeAboveRange",
                "[Options]\r\nBufferSize=25\r\n",
                {.bufferSize = 10, .readouts = "510 8 1"}},
        ReadRow{
            "SensivityBelowRange", "[Options]\r\nSensivity=0\r\n", {.sensivity = 1, .readouts = "10 1 1"}},
        ReadRow{"DelayNegative", "[Options]\r\nDelay=-5\r\n", {.delay = 1, .readouts = "10 8 0,1"}},
        ReadRow{"RideTime45", "[Options]\r\nRideTime=45\r\n", {.rideTime = "45", .edit1Changes = 1}},
        ReadRow{"RideTimeHex3C", "[Options]\r\nRideTime=0x3C\r\n", {.rideTime = "60"}},
        ReadRow{"RideTimeWord", "[Options]\r\nRideTime=abc\r\n", {.rideTime = "60"}},
        ReadRow{
            "RideTimeAboveRange", "[Options]\r\nRideTime=2000\r\n", {.rideTime = "1440", .edit1Changes = 1}},
        ReadRow{"RideTimeNegative", "[Options]\r\nRideTime=-5\r\n", {.rideTime = "0", .edit1Changes = 1}},
        ReadRow{
            "RideTimeLow16Bits", "[Options]\r\nRideTime=65581\r\n", {.rideTime = "45", .edit1Changes = 1}},
        ReadRow{"FilterConst2", "[Options]\r\nFilterConst=2\r\n", {.filter = true}},
        ReadRow{"FilterConstTrue", "[Options]\r\nFilterConst=true\r\n", {}},
        ReadRow{"OtherLetterCase",
                "[OPTIONS]\r\nrideTime=45\r\nbUFFERsIZE=3\r\n",
                {.bufferSize = 3, .rideTime = "45", .readouts = "160 8 1", .edit1Changes = 1}},
        ReadRow{"OnlyX", "[Options]\r\nX=10\r\n", {.left = 10, .positionSet = true}},
        ReadRow{"OnlyY", "[Options]\r\nY=5\r\n", {.top = 5, .positionSet = true}},
        ReadRow{"UnreadableX", "[Options]\r\nX=abc\r\n", {}},
        ReadRow{"BinaryJunk", std::string("\0\xff[\r\r\n=\x01\n[Options\0]\nX=\xff\n", 24), {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ParseRow {
    const char* name;
    std::string file;
    // Fields left out of the initializer hold the defaults of Settings, so {} expects plain
    // defaults.
    Settings parsed;
};

void PrintTo(const ParseRow& row, std::ostream* os) {
    *os << row.name;
}

class ParseSettingsOf : public ::testing::TestWithParam<ParseRow> {};

// What a file gives, against the value alone: each value that is missing or unreadable keeps the form's
// default, and each lies within what its control can hold.
TEST_P(ParseSettingsOf, GivesTheValues) {
    const Settings got = ParseSettings(GetParam().file);
    const Settings& want = GetParam().parsed;
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.bufferSize, want.bufferSize);
    EXPECT_EQ(got.sensitivity, want.sensitivity);
    EXPECT_EQ(got.delay, want.delay);
    EXPECT_EQ(got.rideMinutes, want.rideMinutes);
    EXPECT_EQ(got.lengthFilter, want.lengthFilter);
}

// A number outside a control's range is moved to the nearest end: BufferSize=25 gives 10, Delay=-5
// gives 1. RideTime first keeps its low 16 bits as a signed number and is then limited to 0..1440:
// 65581 - 65536 = 45, -65491 + 65536 = 45, 65535 reads as -1 and gives 0, 32767 gives 1440. A
// number that does not fit 32 bits, or has letters after it, counts as unreadable. Hexadecimal may
// begin with 0x, 0X, x or $. Where Delay stands three times, the first one counts.
INSTANTIATE_TEST_SUITE_P(
    Settings, ParseSettingsOf,
    ::testing::Values(
        ParseRow{"EmptyFile", "", {}},
        ParseRow{"AllKeys",
                 kAllKeys,
                 {.left = -20,
                  .top = 2000,
                  .bufferSize = 4,
                  .sensitivity = 2,
                  .delay = 7,
                  .rideMinutes = 90,
                  .lengthFilter = true}},
        ParseRow{"OnlyDelay", "[Options]\r\nDelay=3\r\n", {.delay = 3}},
        ParseRow{"BufferSizeAboveRange", "[Options]\r\nBufferSize=25\r\n", {.bufferSize = 10}},
        ParseRow{"BufferSizeNegative", "[Options]\r\nBufferSize=-1\r\n", {.bufferSize = 0}},
        ParseRow{"SensivityBelowRange", "[Options]\r\nSensivity=0\r\n", {.sensitivity = 1}},
        ParseRow{"SensivityAboveRange", "[Options]\r\nSensivity=11\r\n", {.sensitivity = 10}},
        ParseRow{"DelayNegative", "[Options]\r\nDelay=-5\r\n", {.delay = 1}},
        ParseRow{"DelayLowest32Bit", "[Options]\r\nDelay=-2147483648\r\n", {.delay = 1}},
        ParseRow{"RideTime45", "[Options]\r\nRideTime=45\r\n", {.rideMinutes = 45}},
        ParseRow{"RideTimeHex3C", "[Options]\r\nRideTime=0x3C\r\n", {.rideMinutes = 60}},
        ParseRow{"RideTimeHex2D", "[Options]\r\nRideTime=0x2D\r\n", {.rideMinutes = 45}},
        ParseRow{"RideTimeWord", "[Options]\r\nRideTime=abc\r\n", {.rideMinutes = 60}},
        ParseRow{"RideTimeAboveRange", "[Options]\r\nRideTime=2000\r\n", {.rideMinutes = 1440}},
        ParseRow{"RideTimeNegative", "[Options]\r\nRideTime=-5\r\n", {.rideMinutes = 0}},
        ParseRow{"RideTimeLow16Bits", "[Options]\r\nRideTime=65581\r\n", {.rideMinutes = 45}},
        ParseRow{"RideTimeLow16BitsOfANegative", "[Options]\r\nRideTime=-65491\r\n", {.rideMinutes = 45}},
        ParseRow{"RideTimeLow16BitsNegative", "[Options]\r\nRideTime=65535\r\n", {.rideMinutes = 0}},
        ParseRow{"RideTimeLow16BitsAboveRange", "[Options]\r\nRideTime=32767\r\n", {.rideMinutes = 1440}},
        ParseRow{"FilterConst1", "[Options]\r\nFilterConst=1\r\n", {.lengthFilter = true}},
        ParseRow{"FilterConst2", "[Options]\r\nFilterConst=2\r\n", {.lengthFilter = true}},
        ParseRow{"FilterConstMinus1", "[Options]\r\nFilterConst=-1\r\n", {.lengthFilter = true}},
        ParseRow{"FilterConstTrue", "[Options]\r\nFilterConst=true\r\n", {}},
        ParseRow{"WebResults1", "[Options]\r\nWebResults=1\r\n", {.webResults = true}},
        ParseRow{"WebResultsWord", "[Options]\r\nWebResults=on\r\n", {}},
        ParseRow{"WebPort80", "[Options]\r\nWebPort=80\r\n", {.webPort = 80}},
        ParseRow{"WebPortHighest", "[Options]\r\nWebPort=65535\r\n", {.webPort = 65535}},
        ParseRow{"WebPortZero", "[Options]\r\nWebPort=0\r\n", {}},
        ParseRow{"WebPortAboveRange", "[Options]\r\nWebPort=65536\r\n", {}},
        ParseRow{"WebPortNegative", "[Options]\r\nWebPort=-8080\r\n", {}},
        ParseRow{"WebAddressIPv4", "[Options]\r\nWebAddress=192.168.1.5\r\n", {.webAddress = "192.168.1.5"}},
        ParseRow{"WebAddressIPv6", "[Options]\r\nWebAddress=fd00::5\r\n", {.webAddress = "fd00::5"}},
        ParseRow{"WebAddressAll", "[Options]\r\nWebAddress=\r\n", {}},
        ParseRow{"WebAddressNotAnAddress", "[Options]\r\nWebAddress=my-laptop\r\n", {}},
        ParseRow{"WebAddressWithAPort", "[Options]\r\nWebAddress=192.168.1.5:80\r\n", {}},
        ParseRow{"OtherLetterCase",
                 "[OPTIONS]\r\nrideTime=45\r\nbUFFERsIZE=3\r\n",
                 {.bufferSize = 3, .rideMinutes = 45}},
        ParseRow{"OnlyX", "[Options]\r\nX=10\r\n", {.left = 10}},
        ParseRow{"OnlyY", "[Options]\r\nY=5\r\n", {.top = 5}},
        ParseRow{"UnreadableX", "[Options]\r\nX=abc\r\n", {}},
        ParseRow{"QuotedLeadingSpaces", "[Options]\r\nX=\"  -12\"\r\n", {.left = -12}},
        ParseRow{"PlusSign", "[Options]\r\nX=+7\r\n", {.left = 7}},
        ParseRow{"DollarHex", "[Options]\r\nX=$1F\r\n", {.left = 31}},
        ParseRow{"LetterXHex", "[Options]\r\nX=x1f\r\n", {.left = 31}},
        ParseRow{"ZeroUpperXHex", "[Options]\r\nX=0X10\r\n", {.left = 16}},
        ParseRow{"Overflow", "[Options]\r\nX=99999999999\r\n", {}},
        ParseRow{"TrailingLetters", "[Options]\r\nX=12abc\r\n", {}},
        ParseRow{"SpacesAroundNames", "  [ Options ]\r\n  Delay = 4 \r\n", {.delay = 4}},
        ParseRow{"LineFeedEndings", "[Options]\nDelay=3\nSensivity=2\n", {.sensitivity = 2, .delay = 3}},
        ParseRow{"KeysOutsideTheSection",
                 "X=1\n[Other]\nY=2\nDelay=3\n[Options]\n; Delay=4\nSensivity=5\n[Last]\n",
                 {.sensitivity = 5}},
        ParseRow{"FirstDuplicateWins", "[Options]\nDelay=3\nDelay=4\n[options]\nDelay=5\n", {.delay = 3}},
        // Saved by Windows: as "Unicode", with lone CRs, with a "[" line that opens no section.
        ParseRow{"Utf16WithMark",
                 Utf16Le(u"; Трасса\r\n[Options]\r\nDelay=3\r\nSensivity=2\r\n"),
                 {.sensitivity = 2, .delay = 3}},
        ParseRow{
            "CarriageReturnEndings", "[Options]\rDelay=3\rSensivity=2\r", {.sensitivity = 2, .delay = 3}},
        ParseRow{"HeaderWithoutBracketOpensNoSection",
                 "[Options]\nDelay=3\n[Options\nSensivity=2\n",
                 {.sensitivity = 2, .delay = 3}},
        ParseRow{"BinaryJunk", std::string("\0\xff[\r\r\n=\x01\n[Options\0]\nX=\xff\n", 24), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Only what is given is written: a value that never knew the window's position leaves X and Y alone.
TEST(SettingsText, WritesThePositionOnlyWhenGiven) {
    const std::string before = "[Options]\r\nX=5\r\n";
    EXPECT_EQ(
        SettingsText(before, Settings{}),
        "[Options]\r\nX=5\r\nBufferSize=0\r\nSensivity=8\r\nDelay=10\r\nRideTime=60\r\nFilterConst=0\r\n");
    // The two halves of the position are optional one by one: here just top is given, so Y is
    // added and X=5 stays.
    EXPECT_EQ(SettingsText(before, Settings{.top = -3}),
              "[Options]\r\nX=5\r\nY=-3\r\nBufferSize=0\r\nSensivity=8\r\nDelay=10\r\nRideTime=60\r\n"
              "FilterConst=0\r\n");
}

// Every value the controls can hold reads back as it was written.
TEST(SettingsText, ReadsBackUnchanged) {
    for (const Settings& s :
         {Settings{.left = 167, .top = 97},
          Settings{.left = INT_MIN,
          .top = INT_MAX,
          .bufferSize = 10,
          .sensitivity = 1,
          .delay = 1,
          .rideMinutes = 1440,
          .lengthFilter = true},
          Settings{.left = 0, .top = 0, .bufferSize = 7, .sensitivity = 10, .rideMinutes = 0},
          Settings{.left = 3, .top = 4, .webResults = true, .webPort = 1},
          Settings{.left = 3, .top = 4, .webResults = true, .webPort = 65535},
          Settings{.left = 3, .top = 4, .webPort = 81, .webAddress = "10.0.0.7"}}) {
        EXPECT_EQ(ParseSettings(SettingsText("", s)), s);
        // The values in this list all set left. This text already holds X=1, which SettingsText
        // leaves alone when left is empty; it would then read back as left = 1 and differ from s.
        EXPECT_EQ(ParseSettings(SettingsText(Utf16Le(u"[Options]\r\nX=1\r\n"), s)), s);
    }
}

TEST_F(SettingsTest, WithoutAFileNothingIsReadOrCreated) {
    const MainForm& f = Start();
    EXPECT_EQ(f.Ui().Window.Left(), 167);
    EXPECT_FALSE(f.Ui().Window.PositionSet());
    EXPECT_EQ(f.Ui().rideLengthEdit.Text(), "60");
    EXPECT_EQ(edit1Changes, 0);
    // Reading must not create the file: it comes into being with the first save.
    EXPECT_FALSE(fs::exists("options.ini"));
}

TEST_F(SettingsTest, ANameThatIsNoFileReadsAsEmptyWithoutBlocking) {
    // Opening a pipe for reading waits for a writer, and there is none here: a plain blocking open
    // would hang the test.
    ASSERT_EQ(::mkfifo("options.ini", 0666), 0);
    const MainForm& f = Start();
    EXPECT_EQ(f.Ui().deadTimeSlider.Position(), 10);
    EXPECT_EQ(f.Ui().rideLengthEdit.Text(), "60");
}

TEST_F(SettingsTest, FirstCloseInAnEmptyFolderWritesTheSevenKeys) {
    MainForm& f = Start();
    f.Ui().Window.SetLeft(244);
    f.Ui().Window.SetTop(130);
    f.OnClose();
    EXPECT_EQ(ReadBytes("options.ini"), kFirstClose);
    EXPECT_TRUE(fx->dialogs.boxes.empty());
}

struct WriteRow {
    const char* name;
    std::string before;
    std::string after;
};

void PrintTo(const WriteRow& row, std::ostream* os) {
    *os << row.name;
}

class WriteSettingsOver : public SettingsTest, public ::testing::WithParamInterface<WriteRow> {};

// The form reads the file, the window is moved to 244, 130, and the window closes.
TEST_P(WriteSettingsOver, ChangesOnlyTheSevenKeys) {
    MainForm& f = StartWith(GetParam().before);
    f.Ui().Window.SetLeft(244);
    f.Ui().Window.SetTop(130);
    f.OnClose();
    EXPECT_EQ(ReadBytes("options.ini"), GetParam().after);
}

// A key that is present gets its new value where it stands and in its own spelling. The missing
// ones follow the section's last key in a fixed order: X, Y, BufferSize, Sensivity, Delay,
// RideTime, FilterConst. With Delay=3 there, the other six come after it. A blank line that ends
// the section stays below the new keys. New lines take the file's own ending, be it CRLF, LF or
// CR, and a last line without one gets it first. Later duplicates are not touched: a second
// options section keeps X=9 while the first gets X=244.
INSTANTIATE_TEST_SUITE_P(
    Settings, WriteSettingsOver,
    ::testing::Values(
        WriteRow{"EmptyFile", "", kFirstClose},
        WriteRow{"OnlyDelay", "[Options]\r\nDelay=3\r\n",
                 "[Options]\r\nDelay=3\r\nX=244\r\nY=130\r\nBufferSize=0\r\nSensivity=8\r\nRideTime=60\r\n"
                 "FilterConst=0\r\n"},
        WriteRow{
            "ValuesAsTheControlsTookThem",
            "[Options]\r\nBufferSize=25\r\nSensivity=0\r\nFilterConst=2\r\nRideTime=abc\r\nX=1\r\nY=2\r\n"
            "Delay=10\r\n",
            "[Options]\r\nBufferSize=10\r\nSensivity=1\r\nFilterConst=1\r\nRideTime=60\r\nX=244\r\nY=130\r\n"
            "Delay=10\r\n"},
        WriteRow{"FilterConstTrue", "[Options]\r\nFilterConst=true\r\n",
                 "[Options]\r\nFilterConst=0\r\nX=244\r\nY=130\r\nBufferSize=0\r\nSensivity=8\r\nDelay=10\r\n"
                 "RideTime=60\r\n"},
        WriteRow{"OtherLetterCaseKeepsItsSpelling", "[OPTIONS]\r\nrideTime=45\r\n",
                 "[OPTIONS]\r\nrideTime=45\r\nX=244\r\nY=130\r\nBufferSize=0\r\nSensivity=8\r\nDelay=10\r\n"
                 "FilterConst=0\r\n"},
        WriteRow{
            "SpacesAroundNamesStay", "[Options]\r\n  X = 5  \r\n",
            "[Options]\r\n  X = 244\r\nY=130\r\nBufferSize=0\r\nSensivity=8\r\nDelay=10\r\nRideTime=60\r\n"
            "FilterConst=0\r\n"},
        WriteRow{
            "CommentsBlankLinesAndOtherSectionsSurvive",
            "; Korvane\n\n[Track]\nName=Северная петля\nX=1\n\n[Options]\n; where the window was\nX=5\n"
            "Y=6\n\n[Riders]\n12=Иванов\n",
            "; Korvane\n\n[Track]\nName=Северная петля\nX=1\n\n[Options]\n; where the window was\nX=244\n"
            "Y=130\nBufferSize=0\nSensivity=8\nDelay=10\nRideTime=60\nFilterConst=0\n\n[Riders]\n12="
            "Иванов\n"},
        WriteRow{"MissingSectionGoesAtTheEnd", "[Other]\nA=1",
                 "[Other]\nA=1\n[Options]\nX=244\nY=130\nBufferSize=0\nSensivity=8\nDelay=10\nRideTime=60\n"
                 "FilterConst=0\n"},
        WriteRow{"Utf16StaysUtf16", Utf16Le(u"; Трасса 😀\r\n[Options]\r\nX=5\r\n"),
                 Utf16Le(u"; Трасса 😀\r\n[Options]\r\nX=244\r\nY=130\r\nBufferSize=0\r\nSensivity=8\r\n"
                         u"Delay=10\r\nRideTime=60\r\nFilterConst=0\r\n")},
        WriteRow{"CarriageReturnEndingsStay", "[Options]\rX=5\r[Other]\rA=1\r",
                 "[Options]\rX=244\rY=130\rBufferSize=0\rSensivity=8\rDelay=10\rRideTime=60\rFilterConst=0\r"
                 "[Other]\rA=1\r"},
        WriteRow{"LaterDuplicatesStay", "[Options]\nDelay=3\nDelay=4\n[options]\nX=9\n",
                 "[Options]\nDelay=3\nDelay=4\nX=244\nY=130\nBufferSize=0\nSensivity=8\nRideTime="
                 "60\nFilterConst=0\n"
                 "[options]\nX=9\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Values {
    const char* name;
    // Positions for the window, the sliders and the spinner. The rows stay inside the controls'
    // ranges, since a limited value would not read back as given.
    int left, top, bufferSize, sensivity, delay, rideTime;
    bool filter;
};

void PrintTo(const Values& row, std::ostream* os) {
    *os << row.name;
}

class RoundTrip : public SettingsTest, public ::testing::WithParamInterface<Values> {};

TEST_P(RoundTrip, AWrittenFileReadsBackUnchanged) {
    const Values& v = GetParam();
    {
        // This form is saved and then replaced by the Start below; the braces keep its reference
        // from being used afterwards.
        MainForm& f = Start();
        f.Ui().Window.SetLeft(v.left);
        f.Ui().Window.SetTop(v.top);
        f.Ui().bufferSlider.SetPosition(v.bufferSize);
        f.Ui().sensitivitySlider.SetPosition(v.sensivity);
        f.Ui().deadTimeSlider.SetPosition(v.delay);
        f.Ui().rideLengthSpinner.SetPosition(v.rideTime);
        f.Ui().lengthFilterBox.SetChecked(v.filter);
        f.OnClose();
    }
    const std::string written = ReadBytes("options.ini");
    MainForm& f = Start();
    EXPECT_EQ(f.Ui().Window.Left(), v.left);
    EXPECT_EQ(f.Ui().Window.Top(), v.top);
    EXPECT_TRUE(f.Ui().Window.PositionSet());
    EXPECT_EQ(f.Ui().bufferSlider.Position(), v.bufferSize);
    EXPECT_EQ(f.Ui().sensitivitySlider.Position(), v.sensivity);
    EXPECT_EQ(f.Ui().deadTimeSlider.Position(), v.delay);
    EXPECT_EQ(f.Ui().rideLengthSpinner.Position(), v.rideTime);
    EXPECT_EQ(f.Ui().rideLengthEdit.Text(), std::to_string(v.rideTime));
    EXPECT_EQ(f.Ui().lengthFilterBox.Checked(), v.filter);
    // A save right after a load must give the same bytes: no key is added, moved or respelled.
    f.OnClose();
    EXPECT_EQ(ReadBytes("options.ini"), written);
}

// Extremes stores the smallest and the largest int as the window's position, which is not limited.
// The 1005 of Changed has to appear in the edit without a thousands separator.
INSTANTIATE_TEST_SUITE_P(Settings, RoundTrip,
                         ::testing::Values(Values{"FormValues", 167, 97, 0, 8, 10, 60, false},
                                           Values{"Changed", -30, 2000, 7, 3, 1, 1005, true},
                                           Values{"Extremes", INT_MIN, INT_MAX, 10, 10, 10, 1440, true},
                                           Values{"RideTimeZero", 0, 0, 0, 1, 1, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The form has loaded RideTime=45 when edit runs; written is the text the key must hold after the
// close.
struct RideTimeRow {
    const char* name;
    std::function<void(MainForm&)> edit;
    const char* written;
};

void PrintTo(const RideTimeRow& row, std::ostream* os) {
    *os << row.name;
}

class RideTimeAtClose : public SettingsTest, public ::testing::WithParamInterface<RideTimeRow> {};

TEST_P(RideTimeAtClose, IsTheUpDownsPosition) {
    MainForm& f = StartWith("[Options]\r\nRideTime=45\r\n");
    GetParam().edit(f);
    f.OnClose();
    EXPECT_EQ(IniFile(ReadBytes("options.ini")).ReadString("Options", "RideTime"), GetParam().written);
}

// Types one key per byte, so keys must be ASCII. The backspace \b takes away one character: \b\b30
// turns 45 into 30.
void Type(MainForm& f, const std::string& keys) {
    for (const char k : keys) f.Ui().rideLengthEdit.TypeKey(k);
}

// The text counts if it is a number the spinner can hold; otherwise the spinner's last position is
// written. Typing 2000 passes through 2, 20 and 200, yet the file gets 45, so half-typed numbers
// leave no trace. One step up from 45 is 50, and that becomes the value to fall back on. 1440 is
// the largest accepted, 1441 is refused.
INSTANTIATE_TEST_SUITE_P(
    Settings, RideTimeAtClose,
    ::testing::Values(RideTimeRow{"Unchanged", [](MainForm&) {}, "45"},
                      RideTimeRow{"Typed2000", [](MainForm& f) { Type(f, "\b\b2000"); }, "45"},
                      RideTimeRow{"Emptied", [](MainForm& f) { Type(f, "\b\b"); }, "45"},
                      RideTimeRow{"TypedWithinRange", [](MainForm& f) { Type(f, "\b\b30"); }, "30"},
                      RideTimeRow{"Typed1440", [](MainForm& f) { Type(f, "\b\b1440"); }, "1440"},
                      RideTimeRow{"Typed1441", [](MainForm& f) { Type(f, "\b\b1441"); }, "45"},
                      RideTimeRow{"SteppedThenTyped2000",
                                  [](MainForm& f) {
                                      f.Ui().rideLengthSpinner.StepUp();
                                      Type(f, "\b\b2000");
                                  },
                                  "50"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, EachWorkingDirectoryHasItsOwnFile) {
    fs::create_directory("a");
    fs::create_directory("b");
    WriteBytes("a/options.ini", "[Options]\r\nDelay=3\r\n");
    WriteBytes("b/options.ini", "[Options]\r\nDelay=7\r\n");

    // options.ini is looked up by a relative name, so the folder that is current during Start and
    // OnClose decides which file is used. The first form is therefore closed before the change to
    // b.
    fs::current_path("a");
    MainForm& first = Start();
    EXPECT_EQ(first.Ui().deadTimeSlider.Position(), 3);
    first.Ui().bufferSlider.SetPosition(2);
    first.OnClose();

    fs::current_path("../b");
    MainForm& second = Start();
    EXPECT_EQ(second.Ui().deadTimeSlider.Position(), 7);
    EXPECT_EQ(second.Ui().bufferSlider.Position(), 0);
    second.OnClose();

    // The current folder is now b, so both files are reached through the test folder's own path.
    const IniFile a(ReadBytes(dir.Path() / "a/options.ini"));
    const IniFile b(ReadBytes(dir.Path() / "b/options.ini"));
    EXPECT_EQ(a.ReadInteger("Options", "BufferSize", -1), 2);
    EXPECT_EQ(b.ReadInteger("Options", "BufferSize", -1), 0);
    EXPECT_EQ(b.ReadInteger("Options", "Delay", -1), 7);
    EXPECT_FALSE(fs::exists(dir.Path() / "options.ini"));
}

// What a folder holds: each entry's name with its bytes, or its kind when it is no regular file.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(e.path(), folder).string();
        // Other kinds are named, not read: reading a pipe would wait for a writer.
        if (e.is_regular_file())
            entries[name] = ReadBytes(e.path());
        else
            entries[name] = e.is_directory() ? "<folder>" : "<other>";
    }
    return entries;
}

struct FailureRow {
    const char* name;
    // Runs after the form has loaded the file, so it is the save that meets the obstacle and not
    // the start.
    std::function<void()> obstruct;
    std::function<void()> clear;  // empty when the folder cannot be mended
    const char* reason;           // why the box says the file was not written; null: the folder is gone
};

// The error box's text when options.ini in `folder` cannot be written for `reason`.
std::string NotWrittenBox(const fs::path& folder, const std::string& reason) {
    return "Настройки не сохранены: файл «options.ini» в папке «" + folder.string() + "» не записывается (" +
           reason +
           "). Чтобы программа помнила настройки, запускайте её из папки, в которую можно записывать.";
}

void PrintTo(const FailureRow& row, std::ostream* os) {
    *os << row.name;
}

class UnwritableSettings : public SettingsTest, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(UnwritableSettings, ShowTheErrorLoseNothingAndLetTheWindowClose) {
    const std::string before = "; mine\r\n[Options]\r\nDelay=3\r\n\r\n[Other]\r\nA=1\r\n";
    WriteBytes("kept.txt", "other work");
    MainForm& f = StartWith(before);
    // A change that is still to be saved, made before the obstacle appears. The second close must
    // bring it to the file.
    f.Ui().bufferSlider.SetPosition(5);
    GetParam().obstruct();
    // One row removes the whole folder. There is nothing to compare then, and listing it would
    // throw.
    const bool folderLeft = fs::exists(dir.Path());
    const auto snapshot = folderLeft ? Snapshot(dir.Path()) : std::map<std::string, std::string>();

    // A failed save is reported in a box, not by an exception: the window must be able to close
    // regardless.
    EXPECT_NO_THROW(f.OnClose());

    ASSERT_EQ(fx->dialogs.boxes.size(), 1u);
    EXPECT_EQ(fx->dialogs.boxes[0].kind, "error");
    EXPECT_EQ(fx->dialogs.boxes[0].title, "Korvane v0.7");
    const std::string gone =
        "Настройки не сохранены: папки, из которой запущена программа, больше нет. Чтобы программа помнила "
        "настройки, запускайте её из папки, в которую можно записывать.";
    EXPECT_EQ(fx->dialogs.boxes[0].text,
              GetParam().reason ? NotWrittenBox(dir.Path(), GetParam().reason) : gone);
    if (folderLeft) {
        // The snapshot was taken after the obstacle was set up, so equality shows that the failed
        // save changed no file and left no temporary one.
        EXPECT_EQ(Snapshot(dir.Path()), snapshot);
    }
    if (!GetParam().clear) return;

    // Once the obstacle is gone, the next close writes the file in full.
    GetParam().clear();
    // For the folder and the pipe, clear has removed options.ini altogether. The old text is put
    // back so that the checks below can see Delay, the comment and the other section survive.
    if (!fs::is_regular_file("options.ini")) WriteBytes("options.ini", before);
    // The same form saves again: it has kept the buffer size of 5 through the failed attempt.
    f.OnClose();
    EXPECT_EQ(fx->dialogs.boxes.size(), 1u);
    const std::string after = ReadBytes("options.ini");
    EXPECT_EQ(IniFile(after).ReadInteger("Options", "BufferSize", -1), 5);
    EXPECT_EQ(IniFile(after).ReadInteger("Options", "Delay", -1), 3);
    EXPECT_NE(after.find("; mine\r\n"), std::string::npos);
    EXPECT_NE(after.find("\r\n[Other]\r\nA=1\r\n"), std::string::npos);
}

// The first row puts a folder where the temporary file would go, so the save has no place to write
// the new text. The next two replace options.ini itself, and the file inside the folder would show
// in the snapshot if the save emptied it. A null clear makes an empty function, which ends the
// test after its first half; a null reason selects the text about the folder that is gone.
INSTANTIATE_TEST_SUITE_P(
    Settings, UnwritableSettings,
    ::testing::Values(
        FailureRow{"TemporaryNameTakenByAFolder",
                   [] { fs::create_directory(TemporaryPathFor("./options.ini")); },
                   [] { fs::remove(TemporaryPathFor("./options.ini")); }, "нужное для записи имя уже занято"},
        FailureRow{"OptionsIniIsAFolder",
                   [] {
                       fs::remove("options.ini");
                       fs::create_directory("options.ini");
                       WriteBytes("options.ini/inside", "kept");
                   },
                   [] { fs::remove_all("options.ini"); }, "под этим именем не файл, а другое"},
        FailureRow{"OptionsIniIsAPipe",
                   [] {
                       fs::remove("options.ini");
                       // A failed ASSERT returns from this lambda only; the test body goes on.
                       ASSERT_EQ(::mkfifo("options.ini", 0666), 0);
                   },
                   [] { fs::remove("options.ini"); }, "под этим именем не файл, а другое"},
        FailureRow{"WorkingDirectoryRemoved", [] { fs::remove_all(fs::current_path()); }, nullptr, nullptr},
        // The user's own file, made read-only: it stays so, for root too.
        FailureRow{"ReadOnlyFile",
                   [] {
                       fs::permissions("options.ini", fs::perms::owner_read | fs::perms::group_read |
                                                          fs::perms::others_read);
                   },
                   [] { fs::permissions("options.ini", fs::perms::owner_write, fs::perm_options::add); },
                   "нет права на запись"}),
    [](const auto& info) { return std::string(info.param.name); });

struct PlantedRow {
    const char* name;
    std::function<void()> plant;  // plants options.ini (or what stands under its name) and its neighbours
    // Root's overrides off: a folder that takes no new files must refuse root too.
    bool ordinaryPermissions;
    std::string box;  // the error box's text, or "" for none
    // The folder at the end, by entry name: a file as its bytes, a space and its octal mode, a
    // link as an arrow and its target. A name missing here must not exist either.
    std::map<std::string, std::string> after;
    const char* notWritten = nullptr;  // else: the box says the file is not written, for this reason
};

void PrintTo(const PlantedRow& row, std::ostream* os) {
    *os << row.name;
}

class PlantedSettingsFile : public SettingsTest, public ::testing::WithParamInterface<PlantedRow> {
  protected:
    // Removing entries from a folder takes write permission on it. Some rows set 0500, and this
    // restores it even when the test body is left early.
    void TearDown() override { ::chmod(dir.Path().c_str(), 0700); }
};

const std::string kBefore = "[Options]\r\nDelay=3\r\n";
// kBefore once the window closes with the buffer slider at 5.
const std::string kAfter =
    "[Options]\r\nDelay=3\r\nX=167\r\nY=97\r\nBufferSize=5\r\nSensivity=8\r\nRideTime=60\r\nFilterConst="
    "0\r\n";
const char* const kLinkRefused =
    "Настройки не сохранены: «./options.ini» — символьная ссылка, а через ссылку программа не пишет; ни "
    "ссылка, ни файл, на который она указывает, не изменены.";

void PlantFile(const std::string& name, const std::string& bytes, mode_t mode) {
    WriteBytes(name, bytes);
    // chmod sets the exact bits, set-user-ID included, where the mode of a newly made file would
    // be cut by the umask. It comes after the write because writing to a file can clear that bit.
    ASSERT_EQ(::chmod(name.c_str(), mode), 0);
}

TEST_P(PlantedSettingsFile, IsWrittenWithoutFollowingALinkOrCopyingAPrivilege) {
    const PlantedRow& row = GetParam();
    // Planted before Start, so the form meets it both when it reads and when it saves.
    row.plant();
    MainForm& f = Start();
    f.Ui().bufferSlider.SetPosition(5);
    {
        // Lives just for the close, so the planting before it and the clean-up after it run with
        // the usual rights.
        std::optional<test::OrdinaryPermissions> ordinary;
        if (row.ordinaryPermissions) ordinary.emplace();
        f.OnClose();
    }
    ::chmod(dir.Path().c_str(), 0700);
    std::vector<std::string> boxes;
    for (const auto& box : fx->dialogs.boxes) boxes.push_back(box.text);
    // The folder's path is not known until the test runs, so the table holds the reason and the
    // full text is made here.
    const std::string box = row.notWritten ? NotWrittenBox(dir.Path(), row.notWritten) : row.box;
    // Compared as a list: a second box would fail the test too.
    EXPECT_EQ(boxes, box.empty() ? std::vector<std::string>{} : std::vector<std::string>{box});
    EXPECT_EQ(test::FolderSnapshot(dir.Path()), row.after);
}

// The saved file gets the old mode without the set-user-ID bit: 04755 becomes 0755, while 0600 and
// 0640 stay. A folder at 0500 takes no temporary file, so options.ini is rewritten in place; at
// mode 0400 even that is refused and the old text stays. Both names of a hard link must show the
// new settings; a rename over one of them would leave the other with the old file. A symbolic link
// is refused whether or not its target exists.
INSTANTIATE_TEST_SUITE_P(
    Settings, PlantedSettingsFile,
    ::testing::Values(PlantedRow{"SetUidBitIsNeverCopied",
                                 [] { PlantFile("options.ini", kBefore, 04755); },
                                 false,
                                 "",
                                 {{"options.ini", kAfter + " 0755"}}},
                      PlantedRow{"LinkIsRefused",
                                 [] {
                                     PlantFile("real.ini", kBefore, 0644);
                                     fs::create_symlink("real.ini", "options.ini");
                                 },
                                 false,
                                 kLinkRefused,
                                 {{"options.ini", "-> real.ini"}, {"real.ini", kBefore + " 0644"}}},
                      PlantedRow{"DanglingLinkIsRefused",
                                 [] { fs::create_symlink("/nonexistent/shadow", "options.ini"); },
                                 false,
                                 kLinkRefused,
                                 {{"options.ini", "-> /nonexistent/shadow"}}},
                      PlantedRow{"LockedFolderWritesInPlace",
                                 [] {
                                     PlantFile("options.ini", kBefore, 0600);
                                     // The folder is locked after the file is made, since a folder
                                     // at 0500 takes no new entry.
                                     ASSERT_EQ(::chmod(".", 0500), 0);
                                 },
                                 true,
                                 "",
                                 {{"options.ini", kAfter + " 0600"}}},
                      PlantedRow{"LockedFolderKeepsAReadOnlyFile",
                                 [] {
                                     PlantFile("options.ini", kBefore, 0400);
                                     ASSERT_EQ(::chmod(".", 0500), 0);
                                 },
                                 true,
                                 "",
                                 {{"options.ini", kBefore + " 0400"}},
                                 "нет права на запись"},
                      PlantedRow{"HardLinksAllSeeTheNewSettings",
                                 [] {
                                     PlantFile("options.ini", kBefore, 0640);
                                     fs::create_hard_link("options.ini", "shared.ini");
                                 },
                                 false,
                                 "",
                                 {{"options.ini", kAfter + " 0640"}, {"shared.ini", kAfter + " 0640"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Start-up removes the temporary files of the settings and the exports that killed copies of the
// program left in the working folder, and nothing else.
TEST_F(SettingsTest, StartRemovesWhatKilledWritesLeftBehind) {
    const pid_t dead = ::fork();
    // _exit leaves without flushing the copied output buffers or running exit handlers, which are
    // the parent's business.
    if (dead == 0) ::_exit(0);
    // Until it is waited for, the ended child still occupies its process number and would look
    // alive.
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    const auto temporary = [](const std::string& target, pid_t pid) {
        return "." + target + "." + std::to_string(pid) + ".tmp";
    };
    for (const std::string target : {"options.ini", "result.txt", "results.xls.xls", "notes.md"})
        WriteBytes(temporary(target, dead), "half");
    // The parent of the test is still running, so a temporary file with its number belongs to a
    // write that may be under way and has to stay.
    WriteBytes(temporary("options.ini", ::getppid()), "in progress");

    Start();
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) names.insert(e.path().filename().string());
    // notes.md stays although its process is dead, because it is neither the settings nor an
    // export. The three others with the dead number are gone.
    EXPECT_EQ(names,
              (std::set<std::string>{temporary("notes.md", dead), temporary("options.ini", ::getppid())}));
}

// The event name is a key of its own after the seven: a file that never had one gets none.
TEST(SettingsEventName, IsANewKeyAfterTheOthersOnlyWhenGiven) {
    // Holds five keys: X and Y are left out, because the Settings written here have no position.
    const std::string seven =
        "[Options]\r\nBufferSize=0\r\nSensivity=8\r\nDelay=10\r\nRideTime=60\r\nFilterConst=0\r\n";
    EXPECT_EQ(SettingsText("", Settings{}), seven);
    EXPECT_EQ(SettingsText("", Settings{.eventName = "Кубок «Весна», этап 2"}),
              seven + "EventName=Кубок «Весна», этап 2\r\n");
    // Emptied by the operator: the key stays, empty, so the old name does not come back.
    EXPECT_EQ(SettingsText(seven + "EventName=Старое\r\n", Settings{}), seven + "EventName=\r\n");
}

TEST(SettingsEventName, ReadsBackInEveryEncodingOfTheFile) {
    // A semicolon starts a comment at the beginning of a line, but inside a value it belongs to
    // the value.
    const Settings s{.eventName = "Открытое первенство; 2-й этап"};
    EXPECT_EQ(ParseSettings(SettingsText("", s)), s);
    // Just the name is compared: the file's X=1 reads back as left, which s does not have.
    EXPECT_EQ(ParseSettings(SettingsText(Utf16Le(u"[Options]\r\nX=1\r\n"), s)).eventName, s.eventName);
}

TEST(SettingsEventName, IsOneLineOfBoundedLength) {
    // Each control character becomes one space, and the spaces at both ends go. The CR and LF
    // between the words therefore leave two.
    EXPECT_EQ(CleanEventName("  Кубок\r\nгорода\t "), "Кубок  города");
    // 150 two-byte letters: cut at 200 bytes, on a letter's boundary.
    std::string longName;
    for (int i = 0; i < 150; ++i) longName += "Ж";
    EXPECT_EQ(CleanEventName(longName).size(), 200u);
    // One byte and 99 letters make 199; the 100th letter would need byte 201, so it is dropped
    // whole.
    EXPECT_EQ(CleanEventName("x" + longName).size(), 199u);
    // The literal is split because a b right after \x01 would count as a hexadecimal digit of the
    // escape.
    EXPECT_EQ(ParseSettings("[Options]\r\nEventName=a\x01"
                            "b\r\n")
                  .eventName,
              "a b");
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

struct InputRow {
    const char* name;
    std::string file;
    std::string input;
};

class InputOf : public ::testing::TestWithParam<InputRow> {};

// The chosen input comes back only as a name the sound server could have given.
TEST_P(InputOf, IsReadWhenItIsAName) {
    EXPECT_EQ(ParseSettings(GetParam().file).input, GetParam().input);
}

// A refused name reads as no input at all, the same as an empty or missing key. Refused here are a
// path, a name with a space and one of 128 letters. The key counts in another letter case but not
// in another section.
INSTANTIATE_TEST_SUITE_P(
    Settings, InputOf,
    ::testing::Values(InputRow{"None", "[Options]\r\nDelay=3\r\n", ""},
                      InputRow{"Name", "[Options]\r\nInput=alsa_input.usb-0d8c_USB-00.mono-fallback\r\n",
                               "alsa_input.usb-0d8c_USB-00.mono-fallback"},
                      InputRow{"KeyInOtherCase", "[OPTIONS]\r\ninput=mic2\r\n", "mic2"},
                      InputRow{"Empty", "[Options]\r\nInput=\r\n", ""},
                      InputRow{"NotAName", "[Options]\r\nInput=../../etc/passwd\r\n", ""},
                      InputRow{"Spaces", "[Options]\r\nInput=USB Audio\r\n", ""},
                      InputRow{"TooLong", "[Options]\r\nInput=" + std::string(128, 'a') + "\r\n", ""},
                      InputRow{"OtherSection", "[Riders]\r\nInput=mic2\r\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Written after the seven keys, whose order stays, and only once an input was chosen; a file that had one
// gets it replaced where it stands.
TEST(SettingsText, WritesTheInputAfterTheOtherKeysOnceChosen) {
    const std::string seven =
        "[Options]\r\nX=1\r\nY=2\r\nBufferSize=0\r\nSensivity=8\r\nDelay=10\r\nRideTime=60\r\nFilterConst="
        "0\r\n";
    EXPECT_EQ(SettingsText("", Settings{.left = 1, .top = 2}), seven);
    Settings chosen{.left = 1, .top = 2};
    chosen.input = "mic2";
    EXPECT_EQ(SettingsText("", chosen), seven + "Input=mic2\r\n");
    EXPECT_EQ(ParseSettings(SettingsText("", chosen)), chosen);
    // Input and Delay are replaced where they stand, and the missing keys follow them in the usual
    // order. Delay goes from 1 to 10, since chosen has the default.
    EXPECT_EQ(
        SettingsText("[Options]\r\nInput=old\r\nDelay=1\r\n", chosen),
        "[Options]\r\nInput=mic2\r\nDelay=10\r\nX=1\r\nY=2\r\nBufferSize=0\r\nSensivity=8\r\nRideTime=60\r\n"
        "FilterConst=0\r\n");
}

// The live results' keys, like the other new ones, are written once they differ from their defaults or
// the file has them, so the file of someone who never turned the page on stays as it was.
TEST(SettingsWebResults, AreNewKeysAfterTheOthersOnlyWhenChanged) {
    const std::string seven =
        "[Options]\r\nBufferSize=0\r\nSensivity=8\r\nDelay=10\r\nRideTime=60\r\nFilterConst=0\r\n";
    EXPECT_EQ(SettingsText("", Settings{}), seven);
    // WebResults and WebPort are written as a pair: changing one brings the other along with its
    // default. WebAddress comes by itself.
    EXPECT_EQ(SettingsText("", Settings{.webResults = true}), seven + "WebResults=1\r\nWebPort=8080\r\n");
    EXPECT_EQ(SettingsText("", Settings{.webPort = 8081}), seven + "WebResults=0\r\nWebPort=8081\r\n");
    EXPECT_EQ(SettingsText("", Settings{.webAddress = "192.168.1.5"}), seven + "WebAddress=192.168.1.5\r\n");
    // With the key already in the file the empty address is written too. Left alone, the old
    // address would come back at the next start.
    EXPECT_EQ(SettingsText(seven + "WebAddress=192.168.1.5\r\n", Settings{}), seven + "WebAddress=\r\n");
    // Turned off again: the keys stay, with the values now set.
    EXPECT_EQ(SettingsText(seven + "WebResults=1\r\nWebPort=9000\r\n", Settings{}),
              seven + "WebResults=0\r\nWebPort=8080\r\n");
}

// The window writes a changed setting soon after the change, so a crash loses none.
const audio::InputSources kTwoInputs{
    {{"mic", "Встроенный микрофон"}, {"usb", "USB Audio Device"}}, "mic", ""};

// change acts on the running form; expect checks the settings parsed from the file a quarter of a
// second later.
struct ChangeRow {
    const char* name;
    std::function<void(MainForm&)> change;
    std::function<void(const Settings&)> expect;
};

void PrintTo(const ChangeRow& row, std::ostream* os) {
    *os << row.name;
}

class SettingsOnChange : public ::testing::TestWithParam<ChangeRow> {
  protected:
    test::TempWorkingDir dir;
};

TEST_P(SettingsOnChange, AreOnTheDiskWithinAQuarterOfASecondWithoutAClose) {
    WriteBytes("options.ini", "; mine\r\n[Options]\r\nDelay=3\r\n");
    // A form made this way saves its changes as they happen; one from the fixture's default
    // constructor, as in SettingsOfAReplay, does not.
    test::FormFixture fx(test::FormFixture::AsTheWindow{kTwoInputs});
    fx.RunFor(std::chrono::seconds(1));
    // Start-up changes nothing, so nothing is written.
    EXPECT_EQ(ReadBytes("options.ini"), "; mine\r\n[Options]\r\nDelay=3\r\n");
    GetParam().change(*fx.form);
    fx.RunFor(std::chrono::milliseconds(250));
    const std::string after = ReadBytes("options.ini");
    GetParam().expect(ParseSettings(after));
    // No row changes the delay, so it shows that the save keeps what start-up read.
    EXPECT_EQ(ParseSettings(after).delay, 3);
    EXPECT_TRUE(after.starts_with("; mine\r\n")) << after;
    EXPECT_TRUE(fx.dialogs.boxes.empty());
}

// The values differ from the defaults, so a change that was not saved cannot pass by chance.
// ChooseInput counts from 0: 1 is the second entry of kTwoInputs, usb.
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsOnChange,
    ::testing::Values(ChangeRow{"Sensitivity", [](MainForm& f) { f.Ui().sensitivitySlider.SetPosition(3); },
                                [](const Settings& s) { EXPECT_EQ(s.sensitivity, 3); }},
                      ChangeRow{"Buffer", [](MainForm& f) { f.Ui().bufferSlider.SetPosition(7); },
                                [](const Settings& s) { EXPECT_EQ(s.bufferSize, 7); }},
                      ChangeRow{"RideLengthTyped", [](MainForm& f) { f.Ui().rideLengthEdit.SetText("45"); },
                                [](const Settings& s) { EXPECT_EQ(s.rideMinutes, 45); }},
                      ChangeRow{"LengthFilter", [](MainForm& f) { f.Ui().lengthFilterBox.SetChecked(true); },
                                [](const Settings& s) { EXPECT_TRUE(s.lengthFilter); }},
                      ChangeRow{"Input", [](MainForm& f) { f.ChooseInput(1); },
                                [](const Settings& s) { EXPECT_EQ(s.input, "usb"); }},
                      ChangeRow{"EventName", [](MainForm& f) { f.SetEventName("Кубок «Осень»"); },
                                [](const Settings& s) { EXPECT_EQ(s.eventName, "Кубок «Осень»"); }},
                      ChangeRow{"LiveResults", [](MainForm& f) { f.SetWebResults(true, 8093, ""); },
                                [](const Settings& s) {
                                    EXPECT_TRUE(s.webResults);
                                    EXPECT_EQ(s.webPort, 8093);
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

// A name typed key by key is written while the typing goes on, the first key at most a quarter of a
// second after it was typed, and the whole name once the typing stops.
TEST(SettingsTyped, AreWrittenWhileTheTypingGoesOn) {
    // Made before the fixture, so the form is destroyed before this object is.
    test::TempWorkingDir dir;
    test::FormFixture fx(test::FormFixture::AsTheWindow{kTwoInputs});
    const std::string name = "Кубок области по мотокроссу";
    // A key every 20 ms, each a whole character.
    int keys = 0;
    for (std::size_t end = 1; end <= name.size(); ++end) {
        // The loop counts bytes. If the next one is a UTF-8 continuation byte (10xxxxxx), the
        // prefix would end inside a character and is skipped: К is D0 9A, so end = 1 is passed
        // over and end = 2 is the first key. At the end of name there is no next byte to look at.
        if (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) continue;
        fx.form->SetEventName(name.substr(0, end));
        fx.RunFor(std::chrono::milliseconds(20));
        // 13 keys of 20 ms are 260 ms, just past the quarter second. A delay that started over
        // with each key would have written nothing yet.
        if (++keys == 13) {
            EXPECT_TRUE(fs::exists("options.ini"));
        }
    }
    fx.RunFor(std::chrono::milliseconds(250));
    // The typing has stopped, so the file must hold the full name and not a prefix from an earlier
    // save.
    EXPECT_EQ(ReadSettingsFile().eventName, name);
}

// A form that replays a recording has the recording's settings: it never writes them.
TEST(SettingsOfAReplay, AreNeverWritten) {
    test::TempWorkingDir dir;
    test::FormFixture fx;
    fx.form->Ui().sensitivitySlider.SetPosition(3);
    fx.form->SetEventName("Повтор");
    // Four times the delay within which a window's form saves, so a late write would be seen.
    fx.RunFor(std::chrono::seconds(1));
    EXPECT_FALSE(fs::exists("options.ini"));
}

// A file that cannot be written is told once, not at every change, and the next change after the
// obstacle is gone writes it.
TEST(SettingsOnChangeUnwritable, AreToldOnceAndWrittenOnceTheyCanBe) {
    test::TempWorkingDir dir;
    test::FormFixture fx(test::FormFixture::AsTheWindow{kTwoInputs});
    // A folder under the temporary file's name makes the save fail.
    fs::create_directory(TemporaryPathFor("./options.ini"));
    // 400 ms between the changes is longer than the quarter second within which a change is saved,
    // so the four changes are not gathered into one attempt.
    for (int position = 1; position <= 4; ++position) {
        fx.form->Ui().sensitivitySlider.SetPosition(position);
        fx.RunFor(std::chrono::milliseconds(400));
    }
    ASSERT_EQ(fx.dialogs.boxes.size(), 1u);
    EXPECT_EQ(fx.dialogs.boxes[0].text, NotWrittenBox(dir.Path(), "нужное для записи имя уже занято"));
    fs::remove(TemporaryPathFor("./options.ini"));
    fx.form->Ui().sensitivitySlider.SetPosition(5);
    fx.RunFor(std::chrono::milliseconds(250));
    EXPECT_EQ(ReadSettingsFile().sensitivity, 5);
    EXPECT_EQ(fx.dialogs.boxes.size(), 1u);
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// Every row of the settings list, against what the files and the form did before the list: each value
// the setting can hold comes back unchanged through options.ini, through the journal (for a setting a
// ride keeps) and through the form's control, and what lies beyond is refused as it always was.
struct SchemaCase {
    // The key in options.ini. RowOf finds the setting's row by it and the generated test is named
    // after it, so it must be unique and a legal test name.
    const char* key;
    // Values the setting can hold: through options.ini, the journal and the form alike.
    std::vector<SettingValue> held;
    // Values only a ride's journal and its control hold.
    std::vector<SettingValue> heldByRides;
    // A key's text in options.ini and the value it gives.
    std::vector<std::pair<std::string, SettingValue>> fileGives;
    // A field's text (after its key) that makes the journal leave its record out.
    std::vector<std::string> refusedByJournal;
};

void PrintTo(const SchemaCase& c, std::ostream* os) {
    *os << c.key;
}

const std::string kLongestInput = "alsa_input.usb-0d8c_USB-00.mono-fallback";
const std::string kEventName = "Кубок «Весна», этап 2";

// The two files treat a bad value differently. options.ini limits it or falls back: BufferSize=25
// gives 10 and abc gives 0. The journal refuses it: a buffer of 11 drops the record. RideTime is
// limited to 1440 in options.ini, while a ride holds up to INT_MAX, and 2147483648 is one too
// many. For X and Y, SettingValue() and {} mean a position that is not given.
const SchemaCase kSchemaCases[] = {
    {"X", {INT_MIN, 0, INT_MAX, SettingValue()}, {}, {{"abc", {}}, {"99999999999", {}}, {"$10", 16}}, {}},
    {"Y", {INT_MIN, -3, INT_MAX, SettingValue()}, {}, {{"12abc", {}}, {"\"  -12\"", -12}}, {}},
    {"BufferSize", {0, 4, 10}, {}, {{"25", 10}, {"-1", 0}, {"abc", 0}}, {"11", "-1", "x", ""}},
    {"Sensivity", {1, 3, 10}, {}, {{"0", 1}, {"11", 10}, {"x", 8}}, {"0", "11"}},
    {"Delay", {1, 7, 10}, {}, {{"-5", 1}, {"-2147483648", 1}, {"25", 10}}, {"0", "11"}},
    {"RideTime",
     {0, 45, 1440},
     {100000, INT_MAX},
     {{"2000", 1440}, {"-5", 0}, {"65581", 45}, {"32767", 1440}, {"abc", 60}},
     {"-1", "2147483648", "45.5"}},
    {"FilterConst", {false, true}, {}, {{"2", true}, {"-1", true}, {"true", false}}, {"2", "-1", "true"}},
    {"Input",
     {kLongestInput, std::string()},
     {},
     {{"USB Audio", std::string()},
      {"../../etc/passwd", std::string()},
      {std::string(128, 'a'), std::string()}},
     {"USB Audio", "../x"}},
    {"EventName",
     {kEventName, std::string()},
     {},
     {{"a\x01"
       "b",
       std::string("a b")},
      {"  Кубок ", std::string("Кубок")}},
     {" Кубок", "a\\tb"}},
    {"WebResults", {false, true}, {}, {{"on", false}, {"2", true}}, {"2", "on"}},
    {"WebPort", {1, 8093, 65535}, {}, {{"0", 8080}, {"65536", 8080}, {"-8080", 8080}}, {"0", "65536", "-1"}},
    {"WebAddress",
     {std::string("192.168.1.5"), std::string("fd00::5"), std::string()},
     {},
     {{"my-laptop", std::string()}, {"192.168.1.5:80", std::string()}},
     {}},
};

// Gives a reference into the list, for the fixture to keep. An unknown key throws, so a misspelt
// case fails instead of testing another row.
const SettingRow& RowOf(const char* key) {
    for (const SettingRow& row : SettingRows())
        if (row.key == key) return row;
    throw std::logic_error(std::string("no setting ") + key);
}

TEST(SettingsList, EveryRowHasItsCase) {
    std::set<std::string_view> keys;
    // insert tells whether the key was new, so a key listed twice fails here. The sets are then
    // compared both ways: a row without a case and a case without a row both fail.
    for (const SettingRow& row : SettingRows()) EXPECT_TRUE(keys.insert(row.key).second) << row.key;
    std::set<std::string_view> cases;
    for (const SchemaCase& c : kSchemaCases) cases.insert(c.key);
    EXPECT_EQ(keys, cases);
}

// The journal's records hold their rows in the order their lines have always had.
TEST(SettingsList, RecordsKeepTheirFieldOrder) {
    EXPECT_EQ(JournalSettingsLine({45, 2, 8, 10, true}),
              "settings\tride=45\tbuffer=2\tsensitivity=8\tdelay=10\tfilter=1\n");
    // The tab inside the event name is written as a backslash and a t, since a real tab separates
    // the fields.
    EXPECT_EQ(JournalSetupLine({"mic", "a\tb", true, 81}), "setup\tinput=mic\tevent=a\\tb\tweb=1\tport=81\n");
}

// A record of a ride with every setting at its default but `row`'s, which is `value`.
template <class Record>
Record RecordWith(RideRecord record, SettingField<Record> SettingRow::*field, const SettingRow& row,
                  const SettingValue& value) {
    Record r;
    // field picks the part of a SettingRow that reads and writes this kind of record, rideSettings
    // or rideSetup. The loop gives the record's fields their defaults first; the value under test
    // is set afterwards, or its own default would overwrite it.
    for (const SettingRow* other : RecordRows(record)) (other->*field).set(r, other->fallback);
    (row.*field).set(r, value);
    return r;
}

// Makes a journal of a header and one record. Anything but Settings is written as a set-up record,
// so a row whose record is None must be sorted out by the caller, as the tests do.
std::string JournalWith(const SettingRow& row, const SettingValue& value) {
    std::string text = JournalHeaderLine("2026-12-22 14:03:05");
    if (row.record == RideRecord::Settings)
        return text + JournalSettingsLine(RecordWith(row.record, &SettingRow::rideSettings, row, value));
    return text + JournalSetupLine(RecordWith(row.record, &SettingRow::rideSetup, row, value));
}

// An empty result means that the parser left the record out, which differs from a record that was
// read and holds some value. As in JournalWith, the row must belong to a record.
std::optional<SettingValue> JournalGives(const std::string& text, const SettingRow& row) {
    const JournalContents j = ParseJournal(text);
    if (row.record == RideRecord::Settings)
        return j.settings ? std::optional(row.rideSettings.get(*j.settings)) : std::nullopt;
    return j.setup ? std::optional(row.rideSetup.get(*j.setup)) : std::nullopt;
}

class SettingsListRow : public ::testing::TestWithParam<SchemaCase> {
  protected:
    // Looked up while the fixture is built; GoogleTest has set the parameter by then.
    const SettingRow& row = RowOf(GetParam().key);
};

TEST_P(SettingsListRow, RoundTripsThroughOptionsIni) {
    for (const SettingValue& value : GetParam().held) {
        Settings s;
        row.options.set(s, value);
        const std::string text = SettingsText("[Options]\r\nOther=1\r\n", s);
        EXPECT_EQ(row.options.get(ParseSettings(text)), value) << text;
        // Whole values are compared, so writing the setting under test must not disturb another
        // one.
        EXPECT_EQ(ParseSettings(text), s) << text;
    }
}

TEST_P(SettingsListRow, RefusesWhatTheFileCannotGive) {
    for (const auto& [given, value] : GetParam().fileGives) {
        const std::string file = "[Options]\r\n" + std::string(row.key) + "=" + given + "\r\n";
        EXPECT_EQ(row.options.get(ParseSettings(file)), value) << given;
    }
}

TEST_P(SettingsListRow, RoundTripsThroughTheJournal) {
    if (row.record == RideRecord::None) GTEST_SKIP() << "a ride does not keep it";
    // A ride can hold more than options.ini gives: for RideTime, 100000 is tried here as well as
    // 1440.
    std::vector<SettingValue> values = GetParam().held;
    values.insert(values.end(), GetParam().heldByRides.begin(), GetParam().heldByRides.end());
    for (const SettingValue& value : values) {
        const std::string text = JournalWith(row, value);
        EXPECT_EQ(JournalGives(text, row), value) << text;
    }
}

TEST_P(SettingsListRow, TheJournalLeavesOutARecordWithAValueBeyond) {
    if (row.record == RideRecord::None) GTEST_SKIP() << "a ride does not keep it";
    const std::string good = JournalWith(row, row.fallback);
    // The untouched record must be read. Without this check the refusals below could come from a
    // broken record and prove nothing.
    ASSERT_TRUE(JournalGives(good, row));
    const std::string field = "\t" + std::string(row.rideKey);
    const std::size_t at = good.find(field);
    ASSERT_NE(at, std::string::npos);
    // The value runs from the end of the key, as rideKey spells it, to the next tab, or to the
    // line's end for the last field. That stretch is replaced and the rest of the line stays.
    const std::size_t end = good.find_first_of("\t\n", at + field.size());
    for (const std::string& refused : GetParam().refusedByJournal) {
        const std::string text = good.substr(0, at + field.size()) + refused + good.substr(end);
        EXPECT_EQ(JournalGives(text, row), std::nullopt) << text;
        EXPECT_EQ(ParseJournal(text).skippedLines, 1) << text;
    }
}

TEST_P(SettingsListRow, RoundTripsThroughTheFormsControls) {
    test::TempWorkingDir dir;
    test::FormFixture fx(",", false);
    MainForm& f = *fx.form;
    // A fresh form shows the list's defaults, and its control holds the list's range.
    if (row.type != SettingType::Position) {
        // Positions are left out: a fresh window has a place of its own (167, 97), while a default
        // Settings has none.
        EXPECT_EQ(f.TakeSetting(row.control), row.fallback);
    }
    for (ui::Control* control : f.Controls()) {
        // Controls are matched by name. A slider and a spinner have a range to compare; other
        // kinds fall through both casts.
        if (control->Name() != row.control) continue;
        if (const auto* slider = dynamic_cast<const ui::TrackBar*>(control)) {
            EXPECT_EQ(std::pair(slider->Min(), slider->Max()), std::pair(row.range.low, row.range.high));
        }
        if (const auto* upDown = dynamic_cast<const ui::UpDown*>(control)) {
            EXPECT_EQ(std::pair(upDown->Min(), upDown->Max()), std::pair(row.range.low, row.range.high));
        }
    }
    for (const SettingValue& value : GetParam().held) {
        // A position that is not given cannot be shown, so it is skipped.
        if (std::holds_alternative<std::monostate>(value)) continue;
        f.ShowSetting(row.control, value);
        EXPECT_EQ(f.TakeSetting(row.control), value);
    }
    if (row.record == RideRecord::None) return;
    std::vector<SettingValue> values = GetParam().held;
    values.insert(values.end(), GetParam().heldByRides.begin(), GetParam().heldByRides.end());
    for (const SettingValue& value : values) {
        // rideControl is tried separately because a ride may keep values beyond the range of the
        // settings control: RideTime takes INT_MAX here, while options.ini stops at 1440.
        f.ShowSetting(row.rideControl, value);
        EXPECT_EQ(f.TakeSetting(row.rideControl), value);
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingsListRow, ::testing::ValuesIn(kSchemaCases),
                         [](const auto& info) { return std::string(info.param.key); });

}  // namespace
}  // namespace korvane
