// The form's wiring of the sound input, in simulated time: the choice reaches every capture, the meter's
// own stream listens only while the input's page shows and no ride does, and the ride feeds the meter
// while something shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "audio/FakeCaptureDevice.h"
#include "support/FakeDialogs.h"
#include "support/TempWorkingDir.h"
#include "ui/Clock.h"
#include "ui/EventLoop.h"
#include "ui/Signal.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// Stands in for the system's list of inputs. It only stores the callback, and a test delivers a
// list by calling the listener itself.
class FakeInputDirectory : public audio::InputDirectory {
  public:
    void Follow(Listener changed) override { listener = std::move(changed); }
    Listener listener;
};

const audio::InputSources kTwo{{{"mic", "Встроенный микрофон"}, {"usb", "USB Audio Device"}}, "mic", ""};

// A click of 60 loud samples every 22050.
std::int16_t Clicks(std::int64_t n) {
    // The first click begins at sample 0. One second of 22050 samples therefore holds one click,
    // and 2.5 seconds (55125 samples) hold three, starting at 0, 22050 and 44100.
    return n % 22050 < 60 ? std::int16_t{-20000} : std::int16_t{0};
}

struct InputForm {
    InputForm() : loop(clock), device(loop), meterDevice(loop) {
        FormEnv env{loop, dialogs, device};
        env.inputs = &inputs;
        env.meterCapture = &meterDevice;
        form = std::make_unique<MainForm>(env);
        form->OnCreate();
        inputs.listener(kTwo);
        // As the input page does while it shows.
        meterWatch = form->MeterHeard().ConnectScoped([] {});
    }
    void RunFor(ui::Nanos span) {
        loop.RunUntil([] { return false; }, clock.Now() + span);
    }

    ui::SimClock clock;
    ui::EventLoop loop;
    test::FakeDialogs dialogs;
    audio::FakeCaptureDevice device;
    audio::FakeCaptureDevice meterDevice;
    FakeInputDirectory inputs;
    std::unique_ptr<MainForm> form;
    ui::Connection meterWatch;
};

// The pass times of the log, in order.
std::vector<std::string> PassTimes(MainForm& f) {
    std::vector<std::string> times;
    for (int row = 1; row < f.CurrentRide().NextRow(); ++row) times.push_back(f.Ui().passLog.Cell(1, row));
    return times;
}

TEST(InputForm, TheChoiceReachesBothDevicesAndIsRefusedWhileACaptureIsOpen) {
    test::TempWorkingDir folder;
    InputForm fx;
    MainForm& f = *fx.form;
    int changes = 0;
    f.InputChanged().Connect([&] { ++changes; });
    f.ChooseInput(1);
    EXPECT_EQ(f.Inputs().Chosen(), "usb");
    EXPECT_EQ(fx.device.source, "usb");
    EXPECT_EQ(fx.meterDevice.source, "usb");
    EXPECT_GE(changes, 1);

    f.Ui().startButton.Click();
    EXPECT_FALSE(f.InputChoosable());
    f.ChooseInput(0);
    EXPECT_EQ(f.Inputs().Chosen(), "usb");
    EXPECT_EQ(fx.device.source, "usb");
    f.Ui().stopButton.Click();
    EXPECT_TRUE(f.InputChoosable());
    // Armed for Autostart the capture listens too.
    f.Ui().autostartBox.SetChecked(true);
    EXPECT_FALSE(f.InputChoosable());
    f.Ui().autostartBox.SetChecked(false);
    f.ChooseInput(0);
    EXPECT_EQ(fx.device.source, "mic");
    // Out of range, nothing.
    f.ChooseInput(5);
    f.ChooseInput(-1);
    EXPECT_EQ(f.Inputs().Chosen(), "mic");
}

TEST(InputForm, TheMetersStreamListensOnlyWhileThePageShowsAndNoRideDoes) {
    test::TempWorkingDir folder;
    InputForm fx;
    MainForm& f = *fx.form;
    fx.meterDevice.Stream(Clicks);
    EXPECT_FALSE(fx.meterDevice.IsOpen());
    f.Ui().pageTabs.SelectTab(MainForm::kInputTab);
    ASSERT_TRUE(fx.meterDevice.IsOpen());
    // Thirty buffers a second, each one back at once.
    fx.RunFor(1s);
    EXPECT_NEAR(fx.meterDevice.Delivered(), 30, 1);
    EXPECT_EQ(f.Meter().Sounds(), 1);
    f.OnSoundCountReset();
    EXPECT_EQ(f.Meter().Sounds(), 0);

    f.Ui().pageTabs.SelectTab(0);
    EXPECT_FALSE(fx.meterDevice.IsOpen());
    const int delivered = fx.meterDevice.Delivered();
    fx.RunFor(1s);
    EXPECT_EQ(fx.meterDevice.Delivered(), delivered);
    EXPECT_FALSE(fx.loop.NextEventTime().has_value()) << "something wakes the idle window";

    f.Ui().pageTabs.SelectTab(MainForm::kInputTab);
    ASSERT_TRUE(fx.meterDevice.IsOpen());
    // The ride listens alone and the meter hears the ride's buffers; the count starts at Start.
    fx.device.Stream(Clicks);
    f.Ui().startButton.Click();
    EXPECT_FALSE(fx.meterDevice.IsOpen());
    EXPECT_EQ(f.Meter().Sounds(), 0);
    fx.RunFor(2500ms);
    EXPECT_EQ(f.Meter().Sounds(), 3);
    EXPECT_EQ(f.Meter().Level(), 9);
    f.Ui().stopButton.Click();
    EXPECT_TRUE(fx.meterDevice.IsOpen());
}

// A ride that nothing shows the meter of leaves the meter as it was, and times its passes as one that
// is watched: the detector reads its own meter.
TEST(InputForm, TheMeterIsFedOnlyWhileWatchedAndThePassesAreTheSameEitherWay) {
    test::TempWorkingDir folder;
    std::vector<std::string> watchedPasses;
    for (const bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "watched" : "not watched");
        InputForm fx;
        MainForm& f = *fx.form;
        if (!watched) fx.meterWatch.Disconnect();
        EXPECT_EQ(f.MeterHeard().Listened(), watched);
        f.Ui().deadTimeSlider.SetPosition(3);
        fx.device.Stream(Clicks);
        f.Ui().startButton.Click();
        const std::uint64_t generation = f.Meter().Generation();
        fx.RunFor(4500ms);
        f.Ui().stopButton.Click();
        if (watched) {
            EXPECT_EQ(f.Meter().Sounds(), 5);
            EXPECT_GT(f.Meter().Generation(), generation + 100);
            watchedPasses = PassTimes(f);
            EXPECT_EQ(watchedPasses.size(), 5u);
        } else {
            EXPECT_EQ(f.Meter().Sounds(), 0);
            EXPECT_EQ(f.Meter().Generation(), generation);
            EXPECT_EQ(f.Meter().Peak(), 0);
            EXPECT_EQ(PassTimes(f), watchedPasses);
        }
    }
}

// The meter keeps no time through an outage: its stream closes when its source is lost and opens again
// when the server lists the inputs anew.
TEST(InputForm, TheMetersStreamClosesWhenItsSourceIsLostAndOpensAgainWithTheInputsListed) {
    test::TempWorkingDir folder;
    InputForm fx;
    MainForm& f = *fx.form;
    fx.meterDevice.Stream(Clicks);
    f.Ui().pageTabs.SelectTab(MainForm::kInputTab);
    ASSERT_TRUE(f.MeterStream()->IsOpen());
    fx.meterDevice.Lose();
    fx.RunFor(50ms);
    EXPECT_FALSE(f.MeterStream()->IsOpen());
    EXPECT_FALSE(fx.meterDevice.IsOpen());
    EXPECT_EQ(std::count(fx.meterDevice.calls.begin(), fx.meterDevice.calls.end(), "Reconnect"), 0);
    fx.inputs.listener(kTwo);
    EXPECT_TRUE(f.MeterStream()->IsOpen());
    fx.RunFor(1s);
    EXPECT_EQ(f.Meter().Sounds(), 1);
}

TEST(InputForm, AMeterThatCannotOpenSaysWhyOnThePageWithoutABox) {
    test::TempWorkingDir folder;
    InputForm fx;
    MainForm& f = *fx.form;
    fx.meterDevice.refuseOpen = "такого входа нет";
    f.Ui().pageTabs.SelectTab(MainForm::kInputTab);
    EXPECT_FALSE(f.MeterStream()->IsOpen());
    EXPECT_EQ(f.MeterProblem(), "Нет звукового входа «fake»: такого входа нет");
    EXPECT_TRUE(fx.dialogs.boxes.empty());
    fx.meterDevice.refuseOpen.reset();
    f.Ui().pageTabs.SelectTab(0);
    f.Ui().pageTabs.SelectTab(MainForm::kInputTab);
    EXPECT_TRUE(f.MeterStream()->IsOpen());
    EXPECT_TRUE(f.MeterProblem().empty());
}

TEST(InputForm, AStartThatCannotOpenTheChosenInputSaysWhereToChooseAnother) {
    test::TempWorkingDir folder;
    InputForm fx;
    MainForm& f = *fx.form;
    f.ChooseInput(1);
    fx.device.refuseOpen = "такого входа нет";
    fx.loop.Dispatch([&] { f.Ui().startButton.Click(); });
    ASSERT_EQ(fx.dialogs.boxes.size(), 1u);
    EXPECT_EQ(fx.dialogs.boxes[0].text,
              "Нет звукового входа «fake»: такого входа нет — выберите вход на вкладке «Вход».");
    EXPECT_FALSE(f.Capture().IsOpen());
    EXPECT_TRUE(f.InputChoosable());
}

TEST(InputForm, TheChoiceIsKeptInTheSettingsFile) {
    test::TempWorkingDir folder;
    {
        InputForm fx;
        fx.form->ChooseInput(1);
        fx.form->OnClose();
    }
    InputForm again;
    EXPECT_EQ(again.form->Inputs().Chosen(), "usb");
    EXPECT_EQ(again.device.source, "usb");
    EXPECT_EQ(again.meterDevice.source, "usb");
    EXPECT_EQ(again.form->Inputs().SelectedEntry(), 1);
}

}  // namespace
}  // namespace korvane
