// The choice of the sound input against a real server with two inputs: the one with-pulse-server.sh
// --two-inputs starts, its default input "mic" a pipe named in KORVANE_TEST_FIFO, its second "mic2"
// ("Второй вход") one named in KORVANE_TEST_FIFO2, which its control unplugs and plugs in again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/MainForm.h"
#include "audio/PulseCaptureDevice.h"
#include "audio/PulseInputDirectory.h"
#include "support/CaseNames.h"
#include "support/FakeDialogs.h"
#include "support/PipeClickFeeder.h"
#include "support/TempWorkingDir.h"
#include "ui/Clock.h"
#include "ui/EventLoop.h"
#include "ui/Signal.h"

namespace korvane::audio {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// The window's parts as the program wires them: the ride's device, the meter's own, the server's inputs.
struct RealForm {
    ui::SteadyClock clock;
    ui::EventLoop loop{clock};
    test::FakeDialogs dialogs;
    PulseCaptureDevice device{loop};
    PulseCaptureDevice meterDevice{loop};
    PulseInputDirectory inputs{loop};
    std::unique_ptr<MainForm> form;
    ui::Connection meterWatch;

    RealForm() {
        FormEnv env{loop, dialogs, device};
        env.inputs = &inputs;
        env.meterCapture = &meterDevice;
        form = std::make_unique<MainForm>(env);
        form->OnCreate();
        // As the input page does while it shows.
        meterWatch = form->MeterHeard().ConnectScoped([] {});
    }
    bool RunUntil(const std::function<bool()>& done, ui::Nanos within) {
        return loop.RunUntil(done, loop.Now() + within);
    }
    // The chooser's entry of the input named so, once the list holds it.
    int EntryOf(const std::string& name) {
        int found = -1;
        RunUntil(
            [&] {
                const auto entries = form->Inputs().Entries();
                for (std::size_t i = 0; i < entries.size(); ++i)
                    if (entries[i].name == name) found = static_cast<int>(i);
                return found >= 0;
            },
            3s);
        return found;
    }
    int Passes() const { return form->CurrentRide().NextRow() - 1; }
};

// Runs the server control of with-pulse-server.sh while the loop goes on.
bool Control(RealForm& rf, const char* what) {
    const char* control = std::getenv("KORVANE_TEST_PULSE_CONTROL");
    std::atomic<bool> done{false};
    int status = -1;
    std::thread runner([&] {
        status = std::system((std::string("'") + control + "' " + what).c_str());
        done = true;
        // Wakes a loop that has nothing else due.
        rf.loop.Post([] {});
    });
    rf.RunUntil([&] { return done.load(); }, 10s);
    runner.join();
    return status == 0;
}

class PulseInputs : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* first = std::getenv("KORVANE_TEST_FIFO");
        const char* second = std::getenv("KORVANE_TEST_FIFO2");
        if (!first || !second || !std::getenv("KORVANE_TEST_PULSE_CONTROL"))
            GTEST_SKIP() << "needs the server of with-pulse-server.sh --two-inputs";
        first_ = first;
        second_ = second;
        ::signal(SIGPIPE, SIG_IGN);
    }
    std::string first_;
    std::string second_;
    test::TempWorkingDir folder_;
};

TEST_F(PulseInputs, TheListShowsBothInputsByDescriptionTheDefaultMarkedAndFollowsAnUnplug) {
    RealForm rf;
    MainForm& f = *rf.form;
    int changes = 0;
    f.InputChanged().Connect([&] { ++changes; });
    ASSERT_GE(rf.EntryOf("mic2"), 0) << "the list never came";
    const InputSources& sources = f.Inputs().Sources();
    EXPECT_EQ(sources.defaultName, "mic");
    EXPECT_TRUE(sources.problem.empty());
    // The null output's monitor is no input.
    ASSERT_EQ(sources.inputs.size(), 2u);
    const auto entries = f.Inputs().Entries();
    EXPECT_EQ(entries[0].name, "mic");
    EXPECT_TRUE(entries[0].text.ends_with(" (по умолчанию)")) << entries[0].text;
    EXPECT_EQ(entries[1], (InputChoice::Entry{"mic2", "Второй вход"}));
    // Nothing chosen: the default shows as the choice.
    EXPECT_EQ(f.Inputs().SelectedEntry(), 0);

    ASSERT_TRUE(Control(rf, "unplug"));
    ASSERT_TRUE(rf.RunUntil([&] { return f.Inputs().Sources().inputs.size() == 1; }, 2s));
    EXPECT_EQ(f.Inputs().Sources().inputs[0].name, "mic");
    ASSERT_TRUE(Control(rf, "plug"));
    EXPECT_GE(rf.EntryOf("mic2"), 0) << "the input that came back is not listed";
    EXPECT_GE(changes, 2);
}

TEST_F(PulseInputs, TheChosenInputIsMeteredAndRaced_TheOtherIsNot_AndTheChoiceSurvivesARestart) {
    {
        RealForm rf;
        MainForm& f = *rf.form;
        const int second = rf.EntryOf("mic2");
        ASSERT_GE(second, 0);
        f.ChooseInput(second);
        EXPECT_EQ(f.Inputs().Chosen(), "mic2");

        // The meter's own stream listens while the page shows.
        f.Ui().pageTabs.SelectTab(MainForm::kInputTab);
        ASSERT_TRUE(f.MeterStream()->IsOpen()) << f.MeterProblem();
        EXPECT_EQ(rf.meterDevice.SourceName(), "mic2");
        test::PipeClickFeeder chosen(second_, 700ms);
        test::PipeClickFeeder other(first_, 230ms);
        const auto fed = Steady::now();
        ASSERT_TRUE(rf.RunUntil([&] { return f.Meter().Sounds() >= 2; }, 3s)) << "no taps metered";
        EXPECT_LE(static_cast<std::size_t>(f.Meter().Sounds()), chosen.WrittenSince(fed) + 1);

        f.Ui().deadTimeSlider.SetPosition(3);
        f.Ui().rideLengthEdit.SetText("5");
        rf.loop.Dispatch([&] { f.Ui().startButton.Click(); });
        ASSERT_TRUE(rf.dialogs.boxes.empty()) << rf.dialogs.boxes[0].text;
        EXPECT_FALSE(f.MeterStream()->IsOpen());
        EXPECT_EQ(rf.device.SourceName(), "mic2");
        EXPECT_FALSE(f.InputChoosable());
        EXPECT_EQ(f.Meter().Sounds(), 0);
        // Every click into the chosen input is a pass; the other input's, three times as many, are not.
        rf.RunUntil([] { return false; }, 300ms);
        const int before = rf.Passes();
        const auto from = Steady::now();
        ASSERT_TRUE(rf.RunUntil([&] { return chosen.WrittenSince(from) >= 4; }, 5s));
        const std::size_t clicks = chosen.WrittenSince(from);
        rf.RunUntil([&] { return rf.Passes() >= before + static_cast<int>(clicks); }, 1s);
        rf.RunUntil([] { return false; }, 300ms);
        EXPECT_NEAR(rf.Passes() - before, static_cast<int>(chosen.WrittenSince(from)), 1);
        EXPECT_GE(rf.Passes() - before, static_cast<int>(clicks));
        // The ride's own levels reach the meter.
        EXPECT_GE(f.Meter().Sounds(), static_cast<int>(clicks));
        rf.loop.Dispatch([&] { f.Ui().stopButton.Click(); });
        EXPECT_TRUE(f.InputChoosable());
        // The page still shows: the meter's stream is back once the ride's capture has closed.
        EXPECT_TRUE(f.MeterStream()->IsOpen());
        rf.loop.Dispatch([&] { f.OnClose(); });
        ASSERT_TRUE(rf.dialogs.boxes.empty()) << rf.dialogs.boxes[0].text;
    }
    EXPECT_NE(test::ReadBytes("options.ini").find("\r\nFilterConst=0\r\nInput=mic2\r\n"), std::string::npos)
        << test::ReadBytes("options.ini");

    RealForm again;
    EXPECT_EQ(again.form->Inputs().Chosen(), "mic2");
    again.form->OpenCapture();
    EXPECT_EQ(again.device.SourceName(), "mic2");
    again.form->CloseCapture();
}

TEST_F(PulseInputs, AnInputTheSettingsNameThatIsMissingIsToldAtStartAndNothingIsOpened) {
    test::WriteBytes("options.ini", "[Options]\r\nInput=usb_sensor\r\n");
    RealForm rf;
    MainForm& f = *rf.form;
    EXPECT_EQ(f.Inputs().Chosen(), "usb_sensor");
    ASSERT_GE(rf.EntryOf("mic2"), 0);
    // Listed as chosen and missing, not replaced by another.
    const auto entries = f.Inputs().Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].text, "«usb_sensor» — не подключён");
    EXPECT_EQ(f.Inputs().SelectedEntry(), 2);

    rf.loop.Dispatch([&] { f.Ui().startButton.Click(); });
    ASSERT_EQ(rf.dialogs.boxes.size(), 1u);
    EXPECT_EQ(rf.dialogs.boxes[0].text,
              "Нет звукового входа «usb_sensor»: такого входа нет — выберите вход на вкладке «Вход».");
    EXPECT_FALSE(f.Capture().IsOpen());
    EXPECT_FALSE(f.Ui().secondTick.Enabled());
    EXPECT_TRUE(f.Ui().startButton.Enabled());
    EXPECT_FALSE(f.MeterStream()->IsOpen());

    // The page's meter says the same where it stands, and opens nothing else either.
    f.Ui().pageTabs.SelectTab(MainForm::kInputTab);
    EXPECT_FALSE(f.MeterStream()->IsOpen());
    EXPECT_NE(f.MeterProblem().find("«usb_sensor»: такого входа нет"), std::string::npos) << f.MeterProblem();
}

TEST_F(PulseInputs, AnUnpluggedInputIsToldWithinASecondTheClockGoesOnAndItsClicksCountAgainOnceBack) {
    RealForm rf;
    MainForm& f = *rf.form;
    const int second = rf.EntryOf("mic2");
    ASSERT_GE(second, 0);
    f.ChooseInput(second);
    f.Ui().deadTimeSlider.SetPosition(3);
    f.Ui().rideLengthEdit.SetText("5");
    rf.loop.Dispatch([&] { f.Ui().startButton.Click(); });
    ASSERT_TRUE(rf.dialogs.boxes.empty()) << rf.dialogs.boxes[0].text;
    const auto started = Steady::now();
    test::PipeClickFeeder chosen(second_, 700ms);
    // The default input clicks all along: a capture moved to it would count these.
    test::PipeClickFeeder other(first_, 230ms);
    ASSERT_TRUE(rf.RunUntil([&] { return rf.Passes() >= 2; }, 5s));
    EXPECT_FALSE(f.Ui().soundNotice.Visible());

    ASSERT_TRUE(Control(rf, "unplug"));
    const auto unplugged = Steady::now();
    ASSERT_TRUE(rf.RunUntil([&] { return f.Ui().soundNotice.Visible(); }, 2s));
    EXPECT_LE(Steady::now() - unplugged, 1s);
    EXPECT_NE(f.Ui().Window.Caption().find("нет звука: вход «Второй вход» не отвечает"), std::string::npos)
        << f.Ui().Window.Caption();
    // Two seconds unplugged: the ride goes on and hears nothing of the other input.
    const int beforeReturn = rf.Passes();
    rf.RunUntil([] { return false; }, 2s);
    EXPECT_EQ(rf.Passes(), beforeReturn) << "another input was heard";
    EXPECT_TRUE(f.Ui().secondTick.Enabled());

    ASSERT_TRUE(Control(rf, "plug"));
    const auto plugged = Steady::now();
    ASSERT_TRUE(rf.RunUntil([&] { return !f.Ui().soundNotice.Visible(); }, 2s)) << "the notice stays";
    EXPECT_LE(Steady::now() - plugged, 1s);
    EXPECT_EQ(f.Ui().Window.Caption(), "Korvane v0.7");

    // Every click written into the input since it is back becomes a pass, each within a second.
    for (std::size_t i = 1; i <= 5; ++i) {
        ASSERT_TRUE(rf.RunUntil([&] { return chosen.WrittenSince(plugged) >= i; }, 3s));
        const auto written = chosen.Written().back();
        ASSERT_TRUE(rf.RunUntil([&] { return rf.Passes() >= beforeReturn + static_cast<int>(i); }, 1500ms))
            << "click " << i << " after the return is lost";
        EXPECT_LE(Steady::now() - written, 1s) << "click " << i;
    }
    rf.RunUntil([] { return false; }, 300ms);
    EXPECT_EQ(rf.Passes(), beforeReturn + static_cast<int>(chosen.WrittenSince(plugged)));

    // The clock ran through it all.
    const auto& c = f.Clock().State();
    const double counted = c.elapsedHour * 3600.0 + c.elapsedMin * 60.0 + c.elapsedSec;
    EXPECT_NEAR(counted, std::chrono::duration<double>(Steady::now() - started).count(), 1.5);
    rf.loop.Dispatch([&] { f.Ui().stopButton.Click(); });
    EXPECT_TRUE(rf.dialogs.boxes.empty()) << rf.dialogs.boxes[0].text;
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(PulseInputs, ThePageMetersTheDesktopsDefaultInputAsItChangesWhileNothingIsChosen) {
    RealForm rf;
    MainForm& f = *rf.form;
    ASSERT_GE(rf.EntryOf("mic2"), 0);
    f.Ui().pageTabs.SelectTab(MainForm::kInputTab);
    ASSERT_TRUE(f.MeterStream()->IsOpen()) << f.MeterProblem();
    // What the pipe held from before is heard first, and not counted.
    rf.RunUntil([] { return false; }, 1s);
    f.OnSoundCountReset();
    test::PipeClickFeeder second(second_, 300ms);
    rf.RunUntil([] { return false; }, 500ms);
    EXPECT_EQ(f.Meter().Sounds(), 0) << "the meter hears an input that is not the default";

    ASSERT_TRUE(Control(rf, "default mic2"));
    ASSERT_TRUE(rf.RunUntil([&] { return f.Meter().Sounds() >= 2; }, 3s))
        << "the meter stays on the input that was the default";
    ASSERT_TRUE(Control(rf, "default mic"));
}

// Whether the ride records from an input chosen on the page, or from the one that was the desktop's
// default when Start was pressed.
struct RideInput {
    const char* name;
    bool chosen;
};
using korvane::PrintTo;

class PulseRideInput : public PulseInputs, public ::testing::WithParamInterface<RideInput> {
  protected:
    void TearDown() override {
        // The next test finds the server's default where the server started it.
        if (const char* control = std::getenv("KORVANE_TEST_PULSE_CONTROL")) {
            EXPECT_EQ(std::system((std::string("'") + control + "' default mic").c_str()), 0);
        }
    }
};

TEST_P(PulseRideInput, TheRideKeepsItsInputThroughADefaultChangeAndAnUnplug_AndHearsItAgainOnceBack) {
    RealForm rf;
    MainForm& f = *rf.form;
    // The second input is the desktop's default at Start.
    ASSERT_TRUE(Control(rf, "default mic2"));
    ASSERT_TRUE(rf.RunUntil([&] { return f.Inputs().Sources().defaultName == "mic2"; }, 3s));
    if (GetParam().chosen) f.ChooseInput(rf.EntryOf("mic2"));
    f.Ui().deadTimeSlider.SetPosition(3);
    f.Ui().rideLengthEdit.SetText("5");
    rf.loop.Dispatch([&] { f.Ui().startButton.Click(); });
    ASSERT_TRUE(rf.dialogs.boxes.empty()) << rf.dialogs.boxes[0].text;
    test::PipeClickFeeder ours(second_, 700ms);
    // The other input clicks all along, more often: a capture moved to it would count more passes.
    test::PipeClickFeeder other(first_, 400ms);
    ASSERT_TRUE(rf.RunUntil([&] { return rf.Passes() >= 2; }, 5s));

    // The desktop's default goes to the other input: the ride stays where it was.
    ASSERT_TRUE(Control(rf, "default mic"));
    ASSERT_TRUE(rf.RunUntil([&] { return f.Inputs().Sources().defaultName == "mic"; }, 3s));
    const int beforeSwitch = rf.Passes();
    const auto switched = Steady::now();
    rf.RunUntil([] { return false; }, 2500ms);
    const int heard = rf.Passes() - beforeSwitch;
    EXPECT_LE(heard, static_cast<int>(ours.WrittenSince(switched)) + 1) << "the other input was heard";
    EXPECT_GE(heard, static_cast<int>(ours.WrittenSince(switched)) - 1) << "the ride's input was not heard";
    EXPECT_FALSE(f.Ui().soundNotice.Visible());

    // Unplugged: said in red by the name the page shows it by, journalled, and nothing else is heard.
    ASSERT_TRUE(Control(rf, "unplug"));
    ASSERT_TRUE(rf.RunUntil([&] { return f.Ui().soundNotice.Visible(); }, 2s))
        << "the ride went to another input";
    EXPECT_NE(f.Ui().soundNotice.Caption().find("вход «Второй вход» не отвечает"), std::string::npos)
        << f.Ui().soundNotice.Caption();
    EXPECT_NE(f.Ui().Window.Caption().find("нет звука: вход «Второй вход» не отвечает"), std::string::npos)
        << f.Ui().Window.Caption();
    EXPECT_NE(ReadText(f.Journal().Path()).find("\nnosound\t"), std::string::npos);
    const int beforeReturn = rf.Passes();
    rf.RunUntil([] { return false; }, 2s);
    EXPECT_EQ(rf.Passes(), beforeReturn) << "another input was heard";

    // Plugged in again: the ride hears it, and only it, once more.
    ASSERT_TRUE(Control(rf, "plug"));
    const auto plugged = Steady::now();
    ASSERT_TRUE(rf.RunUntil([&] { return !f.Ui().soundNotice.Visible(); }, 2s)) << "the notice stays";
    EXPECT_EQ(f.Ui().Window.Caption(), "Korvane v0.7");
    ASSERT_TRUE(rf.RunUntil([&] { return ours.WrittenSince(plugged) >= 3; }, 4s));
    ASSERT_TRUE(rf.RunUntil([&] { return rf.Passes() >= beforeReturn + 3; }, 1500ms))
        << "the input that came back is not heard";
    rf.RunUntil([] { return false; }, 300ms);
    EXPECT_EQ(rf.Passes(), beforeReturn + static_cast<int>(ours.WrittenSince(plugged)));
    const std::string journal = ReadText(f.Journal().Path());
    EXPECT_NE(journal.find("\nsound\t", journal.find("\nnosound\t")), std::string::npos) << journal;
    rf.loop.Dispatch([&] { f.Ui().stopButton.Click(); });
    EXPECT_TRUE(rf.dialogs.boxes.empty()) << rf.dialogs.boxes[0].text;
}

INSTANTIATE_TEST_SUITE_P(, PulseRideInput,
                         ::testing::Values(RideInput{"Chosen", true}, RideInput{"DefaultAtStart", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::audio
