#include "audio/CaptureSession.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/FakeCaptureDevice.h"
#include "support/CaseNames.h"
#include "ui/Clock.h"
#include "ui/Error.h"
#include "ui/EventLoop.h"
#include "ui/Timer.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using State = CaptureSession::State;

constexpr const char* kCaption = "Korvane v0.7";
// The session builds this text from the caption it is given and the input's name, and the tests
// compare it whole, so a change of wording there has to be repeated here.
constexpr const char* kStalled = "Korvane v0.7 — нет звука: вход «fake» не отвечает";

// The session alone: the fake device, the simulated clock, and a meter that notes the state each
// filled buffer finds and hands the buffer back.
struct Session : ::testing::Test {
    void Open(int samples = 100) {
        // The state is noted before HandBack, so the list shows what the handler finds on entry.
        // The handler hands back unconditionally: whether the buffer returns to the device or is
        // kept is the session's decision, visible as a further "AddBuffer" in the log or its
        // absence.
        session.Open(samples, [this](std::span<std::int16_t> buffer) {
            seen.push_back(session.CurrentState());
            session.HandBack(buffer);
        });
    }
    void RunFor(ui::Nanos span) {
        // The predicate never holds, so only the deadline ends the run. The deadline is taken from
        // the clock before the loop moves it.
        const ui::Nanos end = clock.Now() + span;
        loop.RunUntil([] { return false; }, end);
    }

    // Declaration order matters: the loop refers to the clock, the device to the loop, and the
    // session to both device and loop, so each must be constructed after what it uses and
    // destroyed before it.
    ui::SimClock clock;
    ui::EventLoop loop{clock};
    audio::FakeCaptureDevice device{loop};
    CaptureSession session{device, loop};
    std::vector<State> seen;
};

TEST_F(Session, OpenCirculatesOneFreshBufferAndHandsItBackAsItComes) {
    Open(1600);
    EXPECT_EQ(session.CurrentState(), State::Circulating);
    EXPECT_THAT(device.calls, ElementsAre("Open", "AddBuffer", "Start"));
    ASSERT_EQ(session.BufferSamples(), 1600);
    ASSERT_EQ(device.Queued().size(), 1600u);
    // Equal data pointers show that the device fills the session's own memory and not a copy of
    // it. The same check after the first return shows that one buffer goes round.
    EXPECT_EQ(device.Queued().data(), session.Buffer().data());

    device.Complete(1ms);
    RunFor(1ms);
    EXPECT_THAT(seen, ElementsAre(State::Circulating));
    EXPECT_THAT(device.calls, ElementsAre("Open", "AddBuffer", "Start", "AddBuffer"));
    EXPECT_EQ(device.Queued().data(), session.Buffer().data());

    // A second open keeps the open one.
    EXPECT_FALSE(session.Open(500, [](std::span<std::int16_t>) {}));
    EXPECT_EQ(session.BufferSamples(), 1600);
    EXPECT_EQ(device.calls.size(), 4u);
}

// Close pumps the loop until the buffer returns at 3 ms, far below the one second limit for 100
// samples. The handler runs inside that wait and still calls HandBack, but in Draining no second
// "AddBuffer" follows; "Reset" and "Close" reach the device only afterwards.
TEST_F(Session, TheCloseWaitsForTheBufferKeepsItAndThenClosesTheDevice) {
    Open();
    device.Complete(3ms);
    const CaptureSession::Closed closed = session.Close();
    // The buffer came back to a close that waited for it, was kept, and the wait ended at once.
    EXPECT_THAT(seen, ElementsAre(State::Draining));
    EXPECT_EQ(clock.Now(), 3ms);
    EXPECT_THAT(device.calls, ElementsAre("Open", "AddBuffer", "Start", "Reset", "Close"));
    EXPECT_TRUE(closed.closed);
    EXPECT_FALSE(closed.reopen);
    EXPECT_FALSE(closed.caption);
    EXPECT_EQ(session.CurrentState(), State::Closed);
    EXPECT_TRUE(session.Buffer().empty());
    // The sample count outlives the memory: after a close Buffer() is empty while BufferSamples()
    // still gives the size of the last open.
    EXPECT_EQ(session.BufferSamples(), 100);

    // Closed, a close does nothing and takes no time.
    EXPECT_FALSE(session.Close().closed);
    EXPECT_EQ(device.calls.size(), 5u);
    EXPECT_EQ(clock.Now(), 3ms);
}

class GivingUp : public Session, public ::testing::WithParamInterface<int> {};

// With the buffer never returning, only the limit can end the wait. The clock starts at zero, so
// its reading is the time waited: 1 s for 100 samples, 4 s for 22050. The device is closed all the
// same, and the handler is never called.
TEST_P(GivingUp, TheCloseStopsWaitingAtItsBound) {
    Open(GetParam());
    device.StopReturning();
    const CaptureSession::Closed closed = session.Close();
    EXPECT_EQ(clock.Now(), CloseWaitLimit(GetParam()));
    EXPECT_TRUE(closed.closed);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(session.CurrentState(), State::Closed);
    EXPECT_FALSE(device.IsOpen());
}

// The two sizes fall on either side of the limit's floor: 100 samples get the fixed second, 22050
// get four buffer periods. GoogleTest accepts only letters, digits and underscores in these name
// suffixes, and they must be unique.
INSTANTIATE_TEST_SUITE_P(Capture, GivingUp, ::testing::Values(100, 22050),
                         [](const auto& info) { return "Samples" + std::to_string(info.param); });

// Opens and closes asked for by handlers that the close's wait serves; the buffer comes back at 3 ms.
struct NestedCase {
    const char* name;
    std::vector<bool> opens;  // one nested call per millisecond: true an open, false a close
    // What the outer Close must answer. The last nested request decides: open then close gives
    // false, close then open gives true.
    bool reopen;
};
class NestedInTheWait : public Session, public ::testing::WithParamInterface<NestedCase> {};

TEST_P(NestedInTheWait, ReachNoDeviceAndLeaveTheCloseToSayWhetherToReopen) {
    Open();
    device.Complete(3ms);
    std::vector<bool> nestedClosed;
    for (std::size_t i = 0; i < GetParam().opens.size(); ++i) {
        // Calls land at 1, 2 and 3 ms, so a third one shares its moment with the buffer's return.
        // The flag is copied into the handler because the handler runs later, inside Close, when
        // the loop index is gone; the vector may be captured by reference since it outlives that
        // Close.
        loop.PostAt(clock.Now() + static_cast<int>(i + 1) * 1ms, [&, open = GetParam().opens[i]] {
            if (open) {
                EXPECT_FALSE(session.Open(500, [](std::span<std::int16_t>) {}));
            } else {
                nestedClosed.push_back(session.Close().closed);
            }
            EXPECT_TRUE(session.Closing());
        });
    }
    const CaptureSession::Closed closed = session.Close();
    EXPECT_THAT(device.calls, ElementsAre("Open", "AddBuffer", "Start", "Reset", "Close"));
    EXPECT_TRUE(closed.closed);
    EXPECT_EQ(closed.reopen, GetParam().reopen);
    EXPECT_THAT(nestedClosed, ::testing::Each(false));
    EXPECT_EQ(session.CurrentState(), State::Closed);
    // The nested open asked for 500 samples. The size is still 100, so a held open leaves only the
    // wish to reopen, and its arguments are not kept.
    EXPECT_EQ(session.BufferSamples(), 100);
}

INSTANTIATE_TEST_SUITE_P(Capture, NestedInTheWait,
                         ::testing::Values(NestedCase{"AnOpenIsHeld", {true}, true},
                                           NestedCase{"ACloseIsIgnored", {false, false, false}, false},
                                           NestedCase{"AnOpenThenACloseCallItOff", {true, false}, false},
                                           NestedCase{"ACloseThenAnOpenReopen", {false, true}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The exception leaves Open after the device has logged the attempt but before any buffer is
// queued, so the session must already be back in Closed with no memory held. The following Close
// then finds nothing to do and adds no call.
TEST_F(Session, ARefusedOpenLeavesNothingOpen) {
    device.refuseOpen = "устройство занято";
    EXPECT_THROW(Open(), Error);
    EXPECT_EQ(session.CurrentState(), State::Closed);
    EXPECT_TRUE(session.Buffer().empty());
    EXPECT_FALSE(session.Close().closed);
    EXPECT_THAT(device.calls, ElementsAre("Open"));
}

// Unlike Close, Release does not run the loop: the clock stays at zero though the buffer is due at
// 3 ms. Running on to 10 ms passes that moment and shows that the pending completion no longer
// reaches the handler.
TEST_F(Session, ReleaseStopsTheDeviceWithoutWaiting) {
    Open();
    device.Complete(3ms);
    session.Release();
    EXPECT_EQ(clock.Now(), 0ms);
    EXPECT_THAT(device.calls, ElementsAre("Open", "AddBuffer", "Start", "Reset", "Close"));
    EXPECT_EQ(session.CurrentState(), State::Closed);
    RunFor(10ms);
    EXPECT_TRUE(seen.empty());
}

TEST_F(Session, TheStallWatchAnswersOnceWhenBuffersStopAndOnceWhenTheyReturn) {
    // Closed, the watch has nothing to say however long it has been.
    RunFor(1s);
    EXPECT_EQ(session.WatchStall(kCaption), std::nullopt);

    Open();
    // The silence is counted from the open, not from the idle second before it. Exactly 500 ms is
    // still tolerated; one nanosecond more is a stall.
    RunFor(500ms);
    EXPECT_EQ(session.WatchStall(kCaption), std::nullopt);
    RunFor(1ns);
    EXPECT_EQ(session.WatchStall(kCaption), kStalled);
    EXPECT_TRUE(session.Stalled());
    // Shown once: the caption now on screen is not taken for the one to put back.
    EXPECT_EQ(session.WatchStall(kStalled), std::nullopt);

    device.Complete();
    RunFor(1ms);
    // The watch gives back the caption it was passed when the stall began, not the one passed now,
    // which already carries the warning.
    EXPECT_EQ(session.WatchStall(kStalled), kCaption);
    EXPECT_EQ(session.WatchStall(kCaption), std::nullopt);

    // Stalled again, the close answers with the caption to put back.
    RunFor(600ms);
    ASSERT_EQ(session.WatchStall(kCaption), kStalled);
    device.StopReturning();
    const CaptureSession::Closed closed = session.Close();
    EXPECT_EQ(closed.caption, kCaption);
    EXPECT_FALSE(session.Stalled());
}

TEST_F(Session, TheStallWatchIsSilentWhileTheCloseWaits) {
    Open();
    device.StopReturning();
    bool askedInside = false;
    // 900 ms is past the 500 ms stall limit yet inside the one second that Close waits for 100
    // samples, so only the closing state can keep the watch quiet.
    loop.PostAt(900ms, [&] {
        askedInside = true;
        EXPECT_EQ(session.WatchStall(kCaption), std::nullopt);
    });
    session.Close();
    // Without this check the test would pass even if the handler had never run.
    EXPECT_TRUE(askedInside);
}

// The session as the form runs it: its watch every 100 ms, and a source that streams a click of 60
// loud samples every second (sample n is due n / 22050 s after the open), its samples collected as
// they are metered.
struct Outage : Session {
    static constexpr int kBuffer = 2205;
    static std::int16_t Click(std::int64_t n) {
        return n % 22050 < 60 ? std::int16_t{-20000} : std::int16_t{0};
    }

    Outage() {
        watch.OnTimer = [this] {
            if (const auto shown = session.WatchStall(caption)) caption = *shown;
        };
    }
    void OpenStreaming() {
        device.Stream(Click);
        session.Open(kBuffer, [this](std::span<std::int16_t> buffer) {
            heard.insert(heard.end(), buffer.begin(), buffer.end());
            session.HandBack(buffer);
        });
        watch.EnableFrom(clock.Now());
    }
    std::size_t Count(std::string_view call) const {
        return static_cast<std::size_t>(std::count(device.calls.begin(), device.calls.end(), call));
    }
    // The samples the sound has brought by now.
    static std::size_t SamplesBy(ui::Nanos t) {
        return static_cast<std::size_t>(t.count() * 22050 / 1'000'000'000);
    }

    ui::Timer watch{loop, "watch", 100ms};
    std::string caption = kCaption;
    std::vector<std::int16_t> heard;
};

TEST_F(Outage, ALostSourceIsSilentAtTheNextWatchKeepsTheTimeWithSilenceAndIsHeardAtItsPlaceOnceBack) {
    OpenStreaming();
    RunFor(1500ms);
    device.reconnection = audio::FakeCaptureDevice::Reconnection::Unanswered;
    device.Lose();
    // Told at the watch after the loss, not half a second later.
    RunFor(100ms);
    EXPECT_EQ(caption, kStalled);
    EXPECT_TRUE(session.SourceLost());
    EXPECT_EQ(session.StallNotice().rfind("Нет звука: вход «fake» не отвечает.", 0), 0u)
        << session.StallNotice();
    // An outage of two seconds: buffers of silence keep coming at the pace of the sound.
    RunFor(2s);
    EXPECT_EQ(caption, kStalled);
    EXPECT_NEAR(static_cast<double>(heard.size()), static_cast<double>(SamplesBy(clock.Now())), kBuffer);
    device.reconnection = audio::FakeCaptureDevice::Reconnection::Back;
    RunFor(1500ms);  // the unanswered attempt is given up after 3 s and made anew
    EXPECT_EQ(caption, kCaption);
    EXPECT_FALSE(session.SourceLost());
    EXPECT_EQ(Count("Reconnect"), 2u);
    RunFor(2s);

    // Every click lies where its time says, after the outage as before; the outage is silence.
    std::vector<std::size_t> clicks;
    for (std::size_t n = 0; n < heard.size(); ++n)
        if (heard[n] != 0 && (n == 0 || heard[n - 1] == 0)) clicks.push_back(n);
    // Lost at 1.5 s, back at 4.7 s (the second attempt), heard until 7.1 s.
    EXPECT_THAT(clicks, ElementsAre(0, 22050, 5 * 22050, 6 * 22050, 7 * 22050));
    EXPECT_NEAR(static_cast<double>(heard.size()), static_cast<double>(SamplesBy(clock.Now())), kBuffer);
}

// What the session asks of the device while its source is out, by how its attempts go: one attempt
// at a time, the next at the first watch after a failed one, an unanswered one made anew after 3 s.
struct AttemptsCase {
    const char* name;
    audio::FakeCaptureDevice::Reconnection answer;
    ui::Nanos outage;
    std::size_t attempts;
    bool lostAtTheEnd;
};
class Attempts : public Outage, public ::testing::WithParamInterface<AttemptsCase> {};

TEST_P(Attempts, AreMadeOnlyWhileTheSourceIsLostAndOneAtATime) {
    const AttemptsCase& c = GetParam();
    OpenStreaming();
    RunFor(1s);
    EXPECT_EQ(Count("Reconnect"), 0u);
    EXPECT_EQ(Count("FillSilence"), 0u);
    device.reconnection = c.answer;
    device.Lose();
    RunFor(c.outage);
    EXPECT_EQ(Count("Reconnect"), c.attempts);
    EXPECT_EQ(session.SourceLost(), c.lostAtTheEnd);
    EXPECT_EQ(caption, c.lostAtTheEnd ? kStalled : kCaption);
    // Silence is asked for at every watch while lost, and no more once back.
    const std::size_t silences = Count("FillSilence");
    EXPECT_GE(silences, c.lostAtTheEnd ? c.outage / 100ms - 1 : 1);
    RunFor(1s);
    if (!c.lostAtTheEnd) {
        EXPECT_EQ(Count("FillSilence"), silences);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Capture, Attempts,
    ::testing::Values(
        AttemptsCase{"BackAtTheFirst", audio::FakeCaptureDevice::Reconnection::Back, 1s, 1, false},
        AttemptsCase{"FailingOncePerWatch", audio::FakeCaptureDevice::Reconnection::Fails, 1050ms, 10, true},
        AttemptsCase{"UnansweredMadeAnewAfter3s", audio::FakeCaptureDevice::Reconnection::Unanswered, 6500ms,
                     3, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Outage, AStalledSourceThatIsNotLostIsNeitherFilledNorReconnected) {
    OpenStreaming();
    RunFor(1s);
    device.StopReturning();
    RunFor(2s);
    EXPECT_EQ(caption, kStalled);
    EXPECT_EQ(Count("Reconnect"), 0u);
    EXPECT_EQ(Count("FillSilence"), 0u);
}

// A close does not wait on a source that is gone: the buffer it holds is filled up with silence, metered
// once more, and the device closed at once; nothing is asked of it after.
TEST_F(Outage, ACloseDuringAnOutageTakesTheBufferFilledUpAtOnceAndAsksNothingMore) {
    OpenStreaming();
    RunFor(1s);
    device.reconnection = audio::FakeCaptureDevice::Reconnection::Unanswered;
    device.Lose();
    RunFor(250ms);
    const std::size_t before = heard.size();
    const ui::Nanos closing = clock.Now();
    const CaptureSession::Closed closed = session.Close();
    EXPECT_EQ(clock.Now(), closing);
    EXPECT_EQ(heard.size(), before + kBuffer);
    EXPECT_EQ(closed.caption, kCaption);
    EXPECT_FALSE(session.SourceLost());
    const std::size_t calls = device.calls.size();
    RunFor(5s);
    EXPECT_EQ(device.calls.size(), calls);
}

TEST_F(Outage, ASourceLostWhileTheCloseWaitsEndsTheWait) {
    OpenStreaming();
    RunFor(1s + 10ms);
    loop.PostAt(clock.Now() + 20ms, [this] { device.Lose(); });
    const ui::Nanos closing = clock.Now();
    session.Close();
    // The buffer in the device would have come 90 ms later: it comes at the loss, what the source had
    // brought until then (the click at 1 s) followed by silence.
    EXPECT_EQ(clock.Now(), closing + 20ms);
    ASSERT_EQ(heard.size(), 11u * kBuffer);
    EXPECT_EQ(heard[22050], -20000);
    EXPECT_TRUE(std::all_of(heard.begin() + static_cast<std::ptrdiff_t>(SamplesBy(closing + 20ms)),
                            heard.end(), [](std::int16_t s) { return s == 0; }));
}

}  // namespace
}  // namespace korvane
