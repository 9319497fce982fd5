/*
 * Checks when a signal's slots run and when they stop, by having each slot append to a string or
 * bump a counter and comparing that after Emit. A slot added with Connect stays as long as the
 * signal, while one from ConnectScoped lives as long as the Connection that holds it. The tests
 * take that handle through scope end, moves, repeated Disconnect and the death of the signal
 * itself. The rest change the slot list from inside a running emit, where the exact order of calls
 * is compared.
 */
#include "ui/Signal.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace korvane::ui {
namespace {

TEST(Signal, AScopedSlotIsCalledWhileItsConnectionLivesAndNeverAfter) {
    Signal<int> signal;
    std::string heard;
    signal.Connect([&](int n) { heard += "for-good" + std::to_string(n) + " "; });
    {
        const Connection scoped =
            signal.ConnectScoped([&](int n) { heard += "scoped" + std::to_string(n) + " "; });
        EXPECT_TRUE(scoped.Connected());
        signal.Emit(1);
    }
    signal.Emit(2);
    EXPECT_EQ(heard, "for-good1 scoped1 for-good2 ");
}

TEST(Signal, IsListenedWhileAnyConnectionLives) {
    Signal<> signal;
    EXPECT_FALSE(signal.Listened());
    // The optional lets this connection end by destruction, while `second` ends by an explicit
    // Disconnect; either way counts as one listener gone.
    std::optional<Connection> first(signal.ConnectScoped([] {}));
    Connection second = signal.ConnectScoped([] {});
    EXPECT_TRUE(signal.Listened());
    first.reset();
    EXPECT_TRUE(signal.Listened());
    second.Disconnect();
    EXPECT_FALSE(signal.Listened());
    second.Disconnect();  // twice: nothing more
    EXPECT_FALSE(second.Connected());
    signal.Connect([] {});
    EXPECT_TRUE(signal.Listened());
}

TEST(Signal, AMovedConnectionKeepsTheSlotAndOneAssignedOverLetsItsOwnGo) {
    Signal<> signal;
    int a = 0;
    int b = 0;
    Connection held = signal.ConnectScoped([&] { ++a; });
    Connection moved(std::move(held));
    EXPECT_FALSE(held.Connected());  // NOLINT(bugprone-use-after-move): a moved-from one is empty
    // Disconnecting the emptied handle must not touch the slot, which now belongs to `moved`; the
    // emit below still raises `a` to 1.
    held.Disconnect();
    signal.Emit();
    EXPECT_EQ(a, 1);

    Connection other = signal.ConnectScoped([&] { ++b; });
    moved = std::move(other);  // a's slot goes, b's stays with `moved`
    signal.Emit();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    { const Connection gone = std::move(moved); }
    // `gone` took b's slot from `moved` and ended with its block, so `b` stays at 1 and no
    // listener remains.
    signal.Emit();
    EXPECT_EQ(b, 1);
    EXPECT_FALSE(signal.Listened());
}

TEST(Signal, AConnectionOutlivesItsSignalHarmlessly) {
    Connection left;
    {
        Signal<> signal;
        // The signal dies at the end of this block, before its connection, which must then report
        // itself unconnected and accept a Disconnect.
        left = signal.ConnectScoped([] {});
        EXPECT_TRUE(left.Connected());
    }
    EXPECT_FALSE(left.Connected());
    left.Disconnect();
}

// Three listeners in order; the one named by `actor` does `act` when called in the first emit.
struct DuringEmit {
    const char* name;
    int actor;
    enum class Act { DropSelf, DropFirst, DropLast, DropAll, AddOne } act;
    // The letters expected from each emit: a, b, c for the slots in order of connection, n for an
    // added one. A slot that drops itself writes its letter twice.
    const char* firstEmit;
    const char* secondEmit;
};

class SignalDuringEmit : public testing::TestWithParam<DuringEmit> {};

// A slot dropped before its turn is skipped in the same emit, and one added during an emit waits
// for the next. With MiddleDropsAll, a runs, b drops all three and c is not reached, giving "ab"
// and then an empty string.
TEST_P(SignalDuringEmit, ASlotThatChangesTheListChangesOnlyWhatIsStillToCome) {
    const DuringEmit& row = GetParam();
    Signal<> signal;
    std::string heard;
    std::array<Connection, 3> connections;
    std::optional<Connection> added;
    bool acted = false;
    for (int i = 0; i < 3; ++i) {
        // `i` is captured by value because the loop variable is gone by the time the slots run.
        connections[static_cast<std::size_t>(i)] = signal.ConnectScoped([&, i] {
            heard += static_cast<char>('a' + i);
            // The exchange is reached only by the actor's slot: its first call sets `acted` and
            // goes on to act, later calls return here.
            if (i != row.actor || std::exchange(acted, true)) return;
            using Act = DuringEmit::Act;
            switch (row.act) {
                case Act::DropSelf:
                    connections[static_cast<std::size_t>(i)].Disconnect();
                    // The slot's own state is still there after it let itself go.
                    heard += static_cast<char>('a' + i);
                    break;
                case Act::DropFirst:
                    connections[0].Disconnect();
                    break;
                case Act::DropLast:
                    connections[2].Disconnect();
                    break;
                case Act::DropAll:
                    for (Connection& c : connections) c.Disconnect();
                    break;
                case Act::AddOne:
                    // Held outside the slot, or the new connection would end with this call and
                    // the second emit would not hear n.
                    added = signal.ConnectScoped([&] { heard += 'n'; });
                    break;
            }
        });
    }
    signal.Emit();
    EXPECT_EQ(heard, row.firstEmit);
    heard.clear();
    signal.Emit();
    EXPECT_EQ(heard, row.secondEmit);
}

using Act = DuringEmit::Act;
INSTANTIATE_TEST_SUITE_P(Rows, SignalDuringEmit,
                         testing::Values(DuringEmit{"FirstDropsItself", 0, Act::DropSelf, "aabc", "bc"},
                                         DuringEmit{"MiddleDropsItself", 1, Act::DropSelf, "abbc", "ac"},
                                         DuringEmit{"FirstDropsTheLast", 0, Act::DropLast, "ab", "ab"},
                                         DuringEmit{"LastDropsTheFirst", 2, Act::DropFirst, "abc", "bc"},
                                         DuringEmit{"MiddleDropsAll", 1, Act::DropAll, "ab", ""},
                                         DuringEmit{"FirstAddsOne", 0, Act::AddOne, "abc", "abcn"}),
                         [](const testing::TestParamInfo<DuringEmit>& info) { return info.param.name; });

TEST(Signal, ASlotMayEmitAgainAndDropAListenerOfTheOuterEmit) {
    Signal<int> signal;
    std::string heard;
    // Declared ahead of `first`, whose slot captures it by reference, and filled in afterwards so
    // that its slot comes second in the list.
    Connection second;
    const Connection first = signal.ConnectScoped([&](int depth) {
        heard += "1@" + std::to_string(depth) + " ";
        // Only the outer emit nests another, which stops the recursion at depth 1. The inner emit
        // reaches both slots, then `second` is dropped before the outer one gets to it, so "2@0"
        // is absent.
        if (depth == 0) {
            signal.Emit(1);
            second.Disconnect();
        }
    });
    second = signal.ConnectScoped([&](int depth) { heard += "2@" + std::to_string(depth) + " "; });
    signal.Emit(0);
    EXPECT_EQ(heard, "1@0 1@1 2@1 ");
}

}  // namespace
}  // namespace korvane::ui
