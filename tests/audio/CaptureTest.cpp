/*
 * Exercises sound capture through the whole form, with a fake device and a simulated clock in
 * place of real sound and waiting. A slider position or button click leads to an open, the device
 * fills the one circulating buffer, and the form meters it and hands it back until a close waits
 * for it and keeps it. The checks read the far ends of that path: the device's call log, the
 * meter's hit count, the window caption and notice, the journal and the recording. Times and
 * counts are exact because the clock moves only when a test, or a close's wait, runs the loop.
 */
#include "audio/CaptureSession.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "audio/CaptureDevice.h"
#include "audio/FakeCaptureDevice.h"
#include "store/JournalFormat.h"
#include "store/RideRecorder.h"
#include "support/CaseNames.h"
#include "support/FormFixture.h"
#include "ui/Error.h"
#include "ui/Timer.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// The caption while sound is in order; during an outage the form appends its notice to this text,
// so the tests compare against it both bare and as a prefix.
constexpr const char* kTitle = "Korvane v0.7";

// Member order matters here: f is bound to the form that fx creates, so fx must come first. After
// fx.form.reset() the reference f dangles, and only fx may still be used.
struct CaptureFixture : ::testing::Test {
    test::FormFixture fx;
    MainForm& f = *fx.form;

    // Writes into the buffer the device holds at this moment, so it has to run after an open and
    // before the completion is served; with nothing queued the loop does nothing.
    void FillQueued(std::int16_t value) {
        for (std::size_t i = 0; i < fx.device.Queued().size(); ++i) fx.device.SetSample(i, value);
    }
    // Counts from the creation of the fixture, since the log is not cleared between opens. Names
    // must match whole: "Open" does not count a longer name containing it.
    std::size_t Count(std::string_view call) const {
        return static_cast<std::size_t>(std::count(fx.device.calls.begin(), fx.device.calls.end(), call));
    }
};

TEST_F(CaptureFixture, OpenCirculatesOneBufferOfTheSliderSizeInTheOneFormat) {
    // The slider maps to samples as 100 + 500 × position, as the sizes expected in these tests
    // show: 0 gives 100, 3 gives 1600, 10 gives 5100.
    f.Ui().bufferSlider.SetPosition(3);
    f.OpenCapture();
    EXPECT_THAT(fx.device.calls, ElementsAre("Open", "AddBuffer", "Start"));
    EXPECT_EQ(fx.device.Format().sampleRate, 22050);
    EXPECT_EQ(fx.device.Format().channels, 1);
    EXPECT_EQ(fx.device.Format().bitsPerSample, 16);
    EXPECT_TRUE(f.Capture().Live());
    EXPECT_EQ(f.Capture().BufferSamples(), 1600);
    ASSERT_EQ(fx.device.Queued().size(), 1600u);
    EXPECT_EQ(fx.device.Queued().data(), f.Capture().Buffer().data());

    // The same buffer goes straight back; a new slider position waits for the next open.
    f.Ui().bufferSlider.SetPosition(9);
    // Position 9 would mean 4600 samples, so the 1600 still queued after this completion shows
    // that the slider was not read again on the way back.
    FillQueued(1234);
    fx.device.Complete();
    fx.loop.ProcessMessages();
    EXPECT_THAT(fx.device.calls, ElementsAre("Open", "AddBuffer", "Start", "AddBuffer"));
    EXPECT_EQ(fx.device.Queued().data(), f.Capture().Buffer().data());
    EXPECT_EQ(fx.device.Queued().size(), 1600u);
}

TEST_F(CaptureFixture, EachOpenReadsTheSliderAnewAndTakesAFreshBuffer) {
    f.Ui().bufferSlider.SetPosition(0);
    f.OpenCapture();
    // Leaves loud samples in the first buffer, so that the zeros checked after the second open
    // can't be met by handing out the old contents again.
    FillQueued(-20000);
    // Gives the close a buffer to wait for; without a completion it would wait for its full bound
    // of a second.
    fx.device.Complete(1ms);
    f.CloseCapture();
    EXPECT_TRUE(f.Capture().Buffer().empty());

    f.Ui().bufferSlider.SetPosition(10);
    f.OpenCapture();
    EXPECT_EQ(f.Capture().BufferSamples(), 5100);
    ASSERT_EQ(fx.device.Queued().size(), 5100u);
    for (std::int16_t s : fx.device.Queued()) ASSERT_EQ(s, 0);
    EXPECT_THAT(fx.device.calls,
                ElementsAre("Open", "AddBuffer", "Start", "Reset", "Close", "Open", "AddBuffer", "Start"));
}

// While the input returns nothing the window says so in its red notice, and a running ride's journal
// marks where the sound was missing; both go back when sound returns.
TEST_F(CaptureFixture, ASilentInputShowsTheNoticeAndIsJournaledUntilSoundReturns) {
    fx.device.Stream([](std::int64_t) { return std::int16_t{0}; });
    f.Ui().startButton.Click();
    fx.RunFor(400ms);
    EXPECT_FALSE(f.Ui().soundNotice.Visible());
    EXPECT_EQ(f.Ui().soundNotice.Caption(), "");

    fx.device.StopReturning();
    // The stall has to outlast its threshold and then be noticed by the periodic watch, so the
    // extra 150 ms leaves room for the watch's next tick.
    fx.RunFor(kCaptureStallAfter + 150ms);
    EXPECT_TRUE(f.Ui().soundNotice.Visible());
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test; the device's name follows the opening quote.
    EXPECT_EQ(f.Ui().soundNotice.Caption().rfind("Нет звука: вход «", 0), 0u) << f.Ui().soundNotice.Caption();
    EXPECT_NE(f.Ui().Window.Caption().find("нет звука"), std::string::npos);

    fx.device.ResumeReturning();
    fx.RunFor(200ms);
    EXPECT_FALSE(f.Ui().soundNotice.Visible());
    EXPECT_EQ(f.Ui().soundNotice.Caption(), "");
    f.Ui().stopButton.Click();
    fx.loop.ProcessMessages();

    std::ifstream in(f.Journal().Path());
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // The newline and tab pin the match to a whole first field. Without the newline, the search
    // for "sound" below would also hit the tail of "nosound".
    const auto lost = text.find("\nnosound\t");
    const auto back = text.find("\nsound\t");
    ASSERT_NE(lost, std::string::npos) << text;
    ASSERT_NE(back, std::string::npos) << text;
    EXPECT_LT(lost, back);
    // Shows that the journal's own parser understands the outage marks; a mark it did not know
    // would be counted as skipped.
    EXPECT_EQ(ParseJournal(text).skippedLines, 0);
}

// A source that goes away (a sound server that stops) in the middle of a ride: the notice is up at the
// watch after it, the journal marks the outage, the ride's time runs on in silence, and once the source
// is back every click is timed where it lies: the recording holds the outage as silence.
TEST_F(CaptureFixture, ALostSourceIsToldAtOnceRecordedAsSilenceAndTimedAtItsPlaceOnceBack) {
    f.Ui().deadTimeSlider.SetPosition(3);
    fx.device.Stream([](std::int64_t n) { return n % 22050 < 60 ? std::int16_t{-20000} : std::int16_t{0}; });
    f.Ui().startButton.Click();
    fx.RunFor(2500ms);
    // Rows are numbered from 1, so the row before the next free one is also the number of passes.
    // Clicks fall at 0, 1 and 2 s, and the count is kept as a variable because the test accepts
    // either two or three of them.
    const int beforeLoss = f.CurrentRide().NextRow() - 1;
    EXPECT_GE(beforeLoss, 2);
    EXPECT_FALSE(f.Ui().soundNotice.Visible());

    fx.device.reconnection = audio::FakeCaptureDevice::Reconnection::Fails;
    fx.device.Lose();
    fx.RunFor(100ms);
    EXPECT_TRUE(f.Ui().soundNotice.Visible());
    EXPECT_EQ(f.Ui().soundNotice.Caption(),
              "Нет звука: вход «fake» не отвечает. Связь восстановится сама, как только звук вернётся; время "
              "заезда идёт.");
    EXPECT_EQ(f.Ui().Window.Caption(), std::string(kTitle) + " — нет звука: вход «fake» не отвечает");
    fx.RunFor(2s);
    // The clicks of 3 and 4 s fall inside the outage and are lost for good: silence takes their
    // place, and it must not trigger the sensor.
    EXPECT_EQ(f.CurrentRide().NextRow() - 1, beforeLoss) << "a pass out of the silence";
    EXPECT_TRUE(f.Ui().soundNotice.Visible());

    // Back at the next attempt; the watch after it takes the notice down.
    fx.device.reconnection = audio::FakeCaptureDevice::Reconnection::Back;
    // Two steps have to fit in here: one watch makes the attempt that succeeds, and a later one
    // sees the sound back and clears the notice.
    fx.RunFor(200ms);
    EXPECT_FALSE(f.Ui().soundNotice.Visible());
    EXPECT_EQ(f.Ui().Window.Caption(), kTitle);
    // Brings the ride to 7.2 s: 2.5 + 0.1 + 2 + 0.2 + 2.4. That is just past the click at 7 s and
    // is also the length expected of the recording.
    fx.RunFor(2400ms);
    // The clicks at 5, 6 and 7 s.
    EXPECT_EQ(f.CurrentRide().NextRow() - 1, beforeLoss + 3);
    ASSERT_NE(f.Journal().Recorder(), nullptr);
    // The path is copied now because the form is destroyed before the file is read, and f can't be
    // asked for it then.
    const std::filesystem::path recording = f.Journal().Recorder()->Path();
    f.Ui().stopButton.Click();
    fx.loop.ProcessMessages();

    std::ifstream in(f.Journal().Path());
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const auto lost = text.find("\nnosound\t");
    const auto back = text.find("\nsound\t");
    ASSERT_NE(lost, std::string::npos) << text;
    ASSERT_NE(back, std::string::npos) << text;
    EXPECT_LT(lost, back);
    // The clicks come every second from the Start: so do the exact times of their passes, after the
    // outage as before it.
    const JournalContents contents = ParseJournal(text);
    std::vector<double> exact;
    for (const auto& cell : contents.cells)
        if (cell.pass) exact.push_back(cell.exactSeconds);
    ASSERT_EQ(exact.size(), static_cast<std::size_t>(beforeLoss + 3));
    for (std::size_t i = 1; i < exact.size(); ++i) {
        const double apart = exact[i] - exact[0];
        // Measures how far each pass lies from a whole second after the first. If the outage had
        // been dropped instead of filled with silence, the later passes would be off by its
        // length.
        EXPECT_NEAR(apart, std::round(apart), 0.001) << "pass " << i + 1;
    }
    // With three passes before the loss the first is the click at 0 s and the span is 7 s; with
    // two it is the click at 1 s and the span is 6 s.
    EXPECT_NEAR(exact.back() - exact.front(), 7.0 - (3 - beforeLoss), 0.001);

    // The recording lasts as long as the ride, the outage in it as silence.
    fx.form.reset();  // its writer finishes the file
    SF_INFO info{};
    SNDFILE* file = sf_open(recording.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // One frame is one sample here because the capture is mono, so the frame count is enough room
    // for the read.
    std::vector<std::int16_t> sound(static_cast<std::size_t>(info.frames));
    sf_read_short(file, sound.data(), info.frames);
    sf_close(file);
    EXPECT_NEAR(static_cast<double>(info.frames) / 22050, 7.2, 0.25);
    const auto loud = [](std::int16_t v) { return v != 0; };
    // Sample positions of 2.6 s and 4.6 s, 57330 and 101430. The range starts 100 ms after the
    // loss and ends before the source was allowed back, so the places of the clicks at 3 and 4 s
    // lie inside it.
    const std::size_t outageFrom = 2600 * 22050 / 1000;
    const std::size_t outageTo = 4600 * 22050 / 1000;
    ASSERT_GT(sound.size(), outageTo);
    EXPECT_TRUE(std::none_of(sound.begin() + static_cast<std::ptrdiff_t>(outageFrom),
                             sound.begin() + static_cast<std::ptrdiff_t>(outageTo), loud));
}

TEST_F(CaptureFixture, CloseWhileClosedCallsNothing) {
    // The unchanged clock shows that a close with nothing open does not enter its wait at all.
    const ui::Nanos before = fx.clock.Now();
    f.CloseCapture();
    EXPECT_TRUE(fx.device.calls.empty());
    EXPECT_EQ(fx.clock.Now(), before);
    EXPECT_FALSE(f.Capture().Live());
}

TEST_F(CaptureFixture, CloseMetersTheBufferInTheDeviceOnceAndNoCompletionFollows) {
    f.Ui().bufferSlider.SetPosition(10);
    f.OpenCapture();
    fx.device.Stream([](std::int64_t) { return std::int16_t{30000}; });
    // A buffer of 5100 samples lasts about 231 ms, so four are complete by 925 ms and the fifth is
    // still filling, due at about 1156 ms, when the close begins.
    fx.RunFor(1s);
    ASSERT_EQ(fx.device.Delivered(), 4);
    EXPECT_EQ(f.Heard().HitCount(), 4 * 5100);

    f.CloseCapture();
    // The pump moved the clock to the completion of the fifth buffer, metered it and kept it.
    EXPECT_EQ(fx.clock.Now(), audio::SamplesDuration(5 * 5100));
    EXPECT_EQ(f.Heard().HitCount(), 5 * 5100);
    EXPECT_EQ(f.Heard().Level(), 291);
    EXPECT_FALSE(f.Capture().Live());
    EXPECT_FALSE(f.Capture().IsOpen());
    EXPECT_TRUE(f.Capture().Buffer().empty());
    EXPECT_FALSE(fx.device.IsOpen());
    // One from the open and four from handing buffers back; the fifth buffer was metered during
    // the close and did not go back to the device.
    EXPECT_EQ(Count("AddBuffer"), 5u);
    EXPECT_THAT(std::vector(fx.device.calls.end() - 3, fx.device.calls.end()),
                ElementsAre("AddBuffer", "Reset", "Close"));

    // A copy, not a reference, so that calls made during the next two seconds would show up as a
    // difference.
    const auto calls = fx.device.calls;
    fx.RunFor(2s);
    EXPECT_EQ(fx.device.Delivered(), 5);
    EXPECT_EQ(f.Heard().HitCount(), 5 * 5100);
    EXPECT_EQ(fx.device.calls, calls);
}

TEST_F(CaptureFixture, ABufferArrivingDuringTheHandshakeIsMeteredNotHandedBack) {
    f.OpenCapture();
    FillQueued(-9000);
    // Sample 99 is the last of the 100 that slider position 0 gives. The others at -9000 count as
    // hits and this one does not, so a count of 99 means the buffer was metered exactly once.
    fx.device.SetSample(99, 1250);
    fx.device.Complete(3ms);
    const ui::Nanos before = fx.clock.Now();
    f.CloseCapture();
    EXPECT_EQ(fx.clock.Now() - before, 3ms);
    EXPECT_EQ(f.Heard().HitCount(), 99);
    EXPECT_EQ(f.Heard().Level(), 3);
    EXPECT_THAT(fx.device.calls, ElementsAre("Open", "AddBuffer", "Start", "Reset", "Close"));
    EXPECT_FALSE(f.Capture().Live());
}

// The parameter is the slider position, giving buffers of 100 and 5100 samples; both must give up
// after the same second.
class StalledDevice : public CaptureFixture, public ::testing::WithParamInterface<int> {};

TEST_P(StalledDevice, TheCloseGivesUpWithinItsBoundAndTheLoopGoesOn) {
    f.Ui().bufferSlider.SetPosition(GetParam());
    int ticks = 0;
    ui::Timer other(fx.loop, "other", 10ms);
    other.OnTimer = [&] { ++ticks; };
    other.SetEnabled(true);
    f.OpenCapture();
    fx.device.StopReturning();
    // Loud samples make the zero hit count below meaningful: had any buffer reached the meter, it
    // would have been counted.
    fx.device.Stream([](std::int64_t) { return std::int16_t{30000}; });

    const ui::Nanos before = fx.clock.Now();
    f.CloseCapture();
    const ui::Nanos waited = fx.clock.Now() - before;
    // Four of even the longest buffer (231 ms) are less than the floor of a second.
    EXPECT_EQ(waited, 1s);
    // The 10 ms timer ticks 100 times in the second the close waits, which shows that the wait
    // keeps serving the loop instead of blocking it.
    EXPECT_EQ(ticks, 100);
    EXPECT_FALSE(f.Capture().Live());
    EXPECT_FALSE(f.Capture().IsOpen());
    EXPECT_TRUE(f.Capture().Buffer().empty());
    EXPECT_FALSE(fx.device.IsOpen());
    EXPECT_EQ(f.Heard().HitCount(), 0);

    // The input can be opened again.
    fx.device.ResumeReturning();
    f.OpenCapture();
    // Long enough for one whole buffer at the larger size, 231 ms, to arrive and be metered.
    fx.RunFor(300ms);
    EXPECT_TRUE(f.Capture().Live());
    EXPECT_GT(f.Heard().HitCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Capture, StalledDevice, ::testing::Values(0, 10),
                         [](const auto& info) { return "Buffer" + std::to_string(info.param); });

// The bound of the close's wait: a second, or four buffer periods when that is longer.
TEST(CloseWaitLimit, IsASecondOrFourBufferPeriods) {
    EXPECT_EQ(CloseWaitLimit(100), 1s);
    EXPECT_EQ(CloseWaitLimit(5100), 1s);
    EXPECT_EQ(CloseWaitLimit(5512), 1s);  // four periods: 999.9 ms
    // The period is cut to whole nanoseconds before it is multiplied: 5513 samples last
    // 250,022,675.7 ns, and 4 × 250,022,675 gives this value, not the 1,000,090,702 that
    // multiplying first would give.
    EXPECT_EQ(CloseWaitLimit(5513), 1'000'090'700ns);
    EXPECT_EQ(CloseWaitLimit(11025), 2s);
    EXPECT_EQ(CloseWaitLimit(22050), 4s);
}

TEST_F(CaptureFixture, ACompletionLaterThanTheBoundNeverReachesTheMeter) {
    f.OpenCapture();
    FillQueued(30000);
    // The completion is set for 3 s, two seconds after the close has given up. Running on past
    // that time shows that closing the device also cancels what it still had scheduled.
    fx.device.Complete(3s);
    f.CloseCapture();
    EXPECT_EQ(fx.clock.Now(), 1s);
    fx.RunFor(5s);
    EXPECT_EQ(fx.device.Delivered(), 0);
    EXPECT_EQ(f.Heard().HitCount(), 0);
}

TEST_F(CaptureFixture, ARefusedOpenIsReportedAndLeavesNothingOpen) {
    fx.device.refuseOpen = "устройство занято";
    // Caught by hand because the wording is checked too: the device's own reason has to follow the
    // name of the input.
    try {
        f.OpenCapture();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Нет звукового входа «fake»: устройство занято");
    }
    EXPECT_FALSE(f.Capture().Live());
    EXPECT_FALSE(f.Capture().IsOpen());
    EXPECT_TRUE(f.Capture().Buffer().empty());
    // A watch left running after a failed open would go on ticking over a capture that does not
    // exist.
    EXPECT_FALSE(f.Ui().captureWatch.Enabled());
    EXPECT_FALSE(fx.device.IsOpen());
    f.CloseCapture();
    EXPECT_THAT(fx.device.calls, ElementsAre("Open"));

    // From a handler, the error box tells the operator.
    fx.loop.Dispatch([&] { f.OpenCapture(); });
    ASSERT_EQ(fx.dialogs.boxes.size(), 1u);
    EXPECT_EQ(fx.dialogs.boxes[0].kind, "error");
    EXPECT_EQ(fx.dialogs.boxes[0].text, "Нет звукового входа «fake»: устройство занято.");
}

TEST_F(CaptureFixture, ASecondOpenKeepsTheOpenCapture) {
    f.OpenCapture();
    const std::int16_t* buffer = f.Capture().Buffer().data();
    // Position 4 would give 2100 samples; the size staying at 100 shows that the second call
    // changed nothing.
    f.Ui().bufferSlider.SetPosition(4);
    f.OpenCapture();
    EXPECT_THAT(fx.device.calls, ElementsAre("Open", "AddBuffer", "Start"));
    EXPECT_EQ(f.Capture().Buffer().data(), buffer);
    EXPECT_EQ(f.Capture().BufferSamples(), 100);
}

// Opens and closes run from handlers that the close's wait serves: the buffer comes back at 3 ms.
struct Nested {
    int atMs;
    bool open;
};
// One scenario: the nested calls by time, the device's complete call log from the first open on,
// and whether capture is open once the outer close returns.
struct HandshakeCase {
    const char* name;
    std::vector<Nested> calls;
    std::vector<std::string_view> deviceCalls;
    bool openAfter;
};
class NestedHandshake : public CaptureFixture, public ::testing::WithParamInterface<HandshakeCase> {};

TEST_P(NestedHandshake, WaitsForTheCloseToEnd) {
    const HandshakeCase& c = GetParam();
    f.OpenCapture();
    fx.device.Complete(3ms);
    std::vector<std::size_t> callsSeenByNested;
    for (const Nested& n : c.calls) {
        // Posted before the close, so that its wait is what runs them. The entry n is captured by
        // value because the loop variable is gone by then.
        fx.loop.PostAt(fx.clock.Now() + n.atMs * 1ms, [&, n] {
            if (n.open) {
                f.Ui().bufferSlider.SetPosition(2);
                f.OpenCapture();
            } else {
                f.CloseCapture();
            }
            // Three calls, Open, AddBuffer and Start, are logged before the wait; a nested call
            // that reached the device would raise the number.
            callsSeenByNested.push_back(fx.device.calls.size());
        });
    }
    f.CloseCapture();
    // Nothing reached the device from inside the wait; the close waited only for the buffer.
    EXPECT_EQ(callsSeenByNested, std::vector<std::size_t>(c.calls.size(), 3u));
    EXPECT_THAT(fx.device.calls, ::testing::ElementsAreArray(c.deviceCalls));
    EXPECT_EQ(fx.clock.Now(), 3ms);
    EXPECT_EQ(f.Capture().IsOpen(), c.openAfter);
    EXPECT_EQ(f.Capture().Live(), c.openAfter);
    // A held open opens with the slider as it then stands.
    if (c.openAfter) {
        // 100 + 2 × 500 samples: position 2 was set by the nested handler, after the first open
        // had taken its 100.
        EXPECT_EQ(fx.device.Queued().size(), 1100u);
    }
}

const std::vector<std::string_view> kOpenClose = {"Open", "AddBuffer", "Start", "Reset", "Close"};
const std::vector<std::string_view> kOpenCloseOpen = {"Open",  "AddBuffer", "Start",     "Reset",
                                                      "Close", "Open",      "AddBuffer", "Start"};

// The last nested call decides: an open followed by a close leaves the input closed, and a close
// followed by an open reopens it.
INSTANTIATE_TEST_SUITE_P(
    Capture, NestedHandshake,
    ::testing::Values(
        HandshakeCase{"AnOpenIsHeldUntilTheCloseIsDone", {{1, true}}, kOpenCloseOpen, true},
        // One while the buffer is still out, one right after it came back, before the wait sees it.
        HandshakeCase{"ACloseIsIgnored", {{1, false}, {3, false}}, kOpenClose, false},
        HandshakeCase{"AnOpenThenACloseLeaveItClosed", {{1, true}, {2, false}}, kOpenClose, false},
        HandshakeCase{"ACloseThenAnOpenReopen", {{1, false}, {2, true}}, kOpenCloseOpen, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureFixture, ASilentInputIsShownInTheCaptionWithinASecondAndTheClockGoesOn) {
    int ticks = 0;
    ui::Timer other(fx.loop, "other", 10ms);
    other.OnTimer = [&] { ++ticks; };
    other.SetEnabled(true);
    f.Ui().bufferSlider.SetPosition(10);
    f.OpenCapture();
    fx.device.Stream([](std::int64_t) { return std::int16_t{0}; });
    fx.RunFor(2s);
    EXPECT_EQ(f.Ui().Window.Caption(), kTitle);

    fx.device.StopReturning();
    const ui::Nanos stalled = fx.clock.Now();
    // Returns false if the second runs out before the caption changes, so the assertion also sets
    // the time limit for the alarm.
    ASSERT_TRUE(fx.loop.RunUntil([&] { return f.Ui().Window.Caption() != kTitle; }, stalled + 1s));
    EXPECT_EQ(f.Ui().Window.Caption(), std::string(kTitle) + " — нет звука: вход «fake» не отвечает");
    EXPECT_EQ(f.Ui().App.Title(), kTitle);
    const int ticksBefore = ticks;
    fx.RunFor(1s);
    EXPECT_EQ(ticks - ticksBefore, 100);

    fx.device.ResumeReturning();
    fx.RunFor(200ms);
    EXPECT_EQ(f.Ui().Window.Caption(), kTitle);

    fx.device.StopReturning();
    fx.RunFor(1s);
    ASSERT_NE(f.Ui().Window.Caption(), kTitle);
    // Closing during a stall has to restore the caption itself, since no buffer will return to do
    // it.
    f.CloseCapture();
    EXPECT_EQ(f.Ui().Window.Caption(), kTitle);
}

TEST_F(CaptureFixture, AFormThatGoesAwayWhileCapturingStopsTheDeviceFirst) {
    f.OpenCapture();
    fx.device.Stream([](std::int64_t) { return std::int16_t{30000}; });
    fx.RunFor(100ms);
    // The device and the loop belong to the fixture and outlive the form. A buffer completed after
    // this point would call into a destroyed form unless the device had been closed first.
    fx.form.reset();
    EXPECT_THAT(std::vector(fx.device.calls.end() - 2, fx.device.calls.end()), ElementsAre("Reset", "Close"));
    const int delivered = fx.device.Delivered();
    fx.RunFor(1s);
    EXPECT_EQ(fx.device.Delivered(), delivered);
}

class SteadyInput : public CaptureFixture, public ::testing::WithParamInterface<int> {};

TEST_P(SteadyInput, RaisesNoAlarm) {
    f.Ui().bufferSlider.SetPosition(GetParam());
    f.OpenCapture();
    // Samples of zero are still sound arriving: the alarm depends on buffers coming back, not on
    // how loud they are.
    fx.device.Stream([](std::int64_t) { return std::int16_t{0}; });
    int changes = 0;
    f.Ui().Window.Changed.Connect([&] { ++changes; });
    fx.RunFor(20s);
    EXPECT_EQ(changes, 0);
    // At 5100 samples about 86 buffers fit into 20 s, so this bound holds for the slow case and
    // shows that the input really was running.
    EXPECT_GT(fx.device.Delivered(), 80);
}

INSTANTIATE_TEST_SUITE_P(Capture, SteadyInput, ::testing::Values(0, 10),
                         [](const auto& info) { return "Buffer" + std::to_string(info.param); });

}  // namespace
}  // namespace korvane
