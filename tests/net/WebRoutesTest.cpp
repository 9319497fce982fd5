/*
 * Checks the network code that works without a socket, by calling it directly and comparing what
 * it returns. Requests go through a table of method and target, and client addresses through a
 * table of the group each is counted under. The connection tests keep one ConnectionLimits through
 * a whole scenario, so there the order of calls matters: a later expectation rests on the counts
 * left by earlier admissions and releases. The last tests cover the links to the page and the QR
 * code that carries such a link.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "net/ConnectionLimits.h"
#include "net/LocalAddresses.h"
#include "net/QrCode.h"
#include "net/WebRoutes.h"

namespace korvane {
namespace {

struct RouteRow {
    const char* name;
    std::string method;
    std::string target;
    int status;
    std::optional<WebResource> resource;
    // Refusals expect a body too; the HEAD row alone sets this to false.
    bool withBody = true;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
// instead of its bytes.
void PrintTo(const RouteRow& row, std::ostream* os) {
    *os << row.name;
}

class Routes : public ::testing::TestWithParam<RouteRow> {};

// Fixed routes, read-only methods: nothing in a request names a file or changes anything.
TEST_P(Routes, AnswerEveryRequestFromTheFixedTable) {
    const RouteRow& row = GetParam();
    // The answer depends on these two strings alone, so a row needs no server or earlier request.
    const WebAnswer answer = RouteRequest(row.method, row.target);
    EXPECT_EQ(answer.status, row.status);
    EXPECT_EQ(answer.resource, row.resource);
    EXPECT_EQ(answer.withBody, row.withBody);
}

// The method is judged first: POST to /nothing gives 405, not 404. Escapes are decoded before the
// lookup, so /api%2frace finds the race, but dot segments are not resolved and match no route.
// Bytes that are not valid UTF-8 give 400, among them %c0%af, an overlong form of the slash;
// %D0%96 is a valid letter and merely has no route, hence 404. Row names become test names, so
// they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Net, Routes,
    ::testing::Values(RouteRow{"Page", "GET", "/", 200, WebResource::Page},
                      RouteRow{"PageByName", "GET", "/index.html", 200, WebResource::Page},
                      RouteRow{"Style", "GET", "/style.css", 200, WebResource::Style},
                      RouteRow{"Script", "GET", "/app.js", 200, WebResource::Script},
                      RouteRow{"Icon", "GET", "/favicon.ico", 200, WebResource::Icon},
                      RouteRow{"Race", "GET", "/api/race", 200, WebResource::Race},
                      RouteRow{"RaceWithQuery", "GET", "/api/race?t=123", 200, WebResource::Race},
                      RouteRow{"Events", "GET", "/api/events", 200, WebResource::Events},
                      RouteRow{"HeadHasNoBody", "HEAD", "/api/race", 200, WebResource::Race, false},
                      RouteRow{"EncodedSlash", "GET", "/api%2frace", 200, WebResource::Race},
                      RouteRow{"EncodedLetters", "GET", "/api/r%61ce", 200, WebResource::Race},
                      RouteRow{"Post", "POST", "/api/race", 405, std::nullopt},
                      RouteRow{"Put", "PUT", "/", 405, std::nullopt},
                      RouteRow{"Delete", "DELETE", "/api/race", 405, std::nullopt},
                      RouteRow{"LowerCaseGet", "get", "/", 405, std::nullopt},
                      RouteRow{"PostToNoRoute", "POST", "/nothing", 405, std::nullopt},
                      RouteRow{"DotDot", "GET", "/../../etc/passwd", 404, std::nullopt},
                      RouteRow{"DotDotEncoded", "GET", "/%2e%2e/%2e%2e/etc/passwd", 404, std::nullopt},
                      RouteRow{"DotDotAfterARoute", "GET", "/api/race/../../../etc/passwd", 404,
                               std::nullopt},
                      RouteRow{"ResourceFolder", "GET", "/web/index.html", 404, std::nullopt},
                      RouteRow{"TrailingSlash", "GET", "/api/race/", 404, std::nullopt},
                      RouteRow{"OtherLetterCase", "GET", "/API/RACE", 404, std::nullopt},
                      RouteRow{"EmptyTarget", "GET", "", 404, std::nullopt},
                      RouteRow{"InvalidUtf8", "GET", "/%ff%fe", 400, std::nullopt},
                      RouteRow{"OverlongSlash", "GET", "/%c0%af", 400, std::nullopt},
                      RouteRow{"RawInvalidUtf8", "GET", "/\xff", 400, std::nullopt},
                      RouteRow{"BrokenEscapeAtTheEnd", "GET", "/%4", 400, std::nullopt},
                      RouteRow{"BrokenEscape", "GET", "/%zz", 400, std::nullopt},
                      RouteRow{"CyrillicPath", "GET", "/%D0%96", 404, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Drops the evictFrom part of the answer, so use it where only the yes or no matters.
bool Admitted(ConnectionLimits& limits, const std::string& group) {
    return limits.Admit(group).admitted;
}

TEST(ConnectionLimits, AdmitWithinTheSharesOfOneAddressAndOfAll) {
    ConnectionLimits limits({.connections = 5, .connectionsPerAddress = 3, .newcomers = 0});
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Admitted(limits, "10.0.0.1"));
    // Three of five places are taken, so it is the address's own share of three that refuses here,
    // not the total.
    EXPECT_FALSE(Admitted(limits, "10.0.0.1"));
    EXPECT_TRUE(Admitted(limits, "10.0.0.2"));
    EXPECT_TRUE(Admitted(limits, "10.0.0.3"));
    // 3 + 1 + 1: the refused attempt was not counted.
    EXPECT_EQ(limits.Open(), 5);
    limits.Release("10.0.0.1");
    EXPECT_EQ(limits.OpenFrom("10.0.0.1"), 2);
    EXPECT_TRUE(Admitted(limits, "10.0.0.4"));
    // Full, and no group holds two more than 10.0.0.1 would: it waits.
    EXPECT_FALSE(Admitted(limits, "10.0.0.1"));
    // A release that was never admitted changes no count.
    limits.Release("10.9.9.9");
    EXPECT_EQ(limits.Open(), 5);
}

// Sixteen addresses that open all they may, against the server's thousand: the room kept for newcomers
// lets the first phones in, and once it is taken a newcomer takes the place of a connection of the
// group that holds the most, so every phone that comes is served.
TEST(ConnectionLimits, AFloodOfSixteenAddressesLeavesRoomForEveryPhone) {
    // 1000 places less the 100 kept for newcomers leave 900 to the flood, which asks for 16 × 64 =
    // 1024.
    ConnectionLimits limits({.connections = 1000, .connectionsPerAddress = 64, .newcomers = 100});
    for (int round = 0; round < 64; ++round)
        for (int a = 1; a <= 16; ++a) limits.Admit("10.0.0." + std::to_string(a));
    EXPECT_LE(limits.Open(), 900);
    for (int phone = 1; phone <= 300; ++phone) {
        // Admit changes the counts itself. The test never calls Release for an evicted connection,
        // yet the total must end at 1000, so the evicted group's place has to pass to the newcomer
        // within this call.
        const ConnectionLimits::Admission admission = limits.Admit("192.168.1." + std::to_string(phone));
        ASSERT_TRUE(admission.admitted) << phone;
        // Past the room kept, each one's place is an attacker's.
        if (admission.evictFrom) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test.
            EXPECT_EQ(admission.evictFrom->rfind("10.0.0.", 0), 0u);
        }
        EXPECT_EQ(limits.OpenFrom("192.168.1." + std::to_string(phone)), 1);
    }
    EXPECT_EQ(limits.Open(), 1000);
    // The attackers coming back take only each other's places: every phone keeps its connection.
    for (int round = 0; round < 100; ++round)
        for (int a = 1; a <= 16; ++a) limits.Admit("10.0.0." + std::to_string(a));
    // 1600 more attempts have been made by now, and a single phone evicted by them would show 0
    // here.
    for (int phone = 1; phone <= 300; ++phone)
        EXPECT_EQ(limits.OpenFrom("192.168.1." + std::to_string(phone)), 1);
    EXPECT_EQ(limits.Open(), 1000);
}

// The views point at string literals, which outlive the tests.
struct GroupRow {
    std::string_view name;
    std::string_view address;
    std::string_view group;
};

class ClientGroupTest : public ::testing::TestWithParam<GroupRow> {};

// An IPv6 host can usually take many addresses within its /64, so counting whole addresses would
// give it a fresh share with each one. The zone after % is dropped, and text that is no address
// comes back unchanged as its own group.
TEST_P(ClientGroupTest, IsTheAddressOrItsSlash64) {
    EXPECT_EQ(ClientGroup(GetParam().address), GetParam().group);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ClientGroupTest,
    ::testing::Values(GroupRow{"IPv4", "192.168.1.5", "192.168.1.5"}, GroupRow{"Loopback6", "::1", "::/64"},
                      GroupRow{"Global", "2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
                      GroupRow{"SameSlash64", "2001:db8:1:2::7", "2001:db8:1:2::/64"},
                      GroupRow{"OtherSlash64", "2001:db8:1:3::7", "2001:db8:1:3::/64"},
                      GroupRow{"LinkLocalWithZone", "fe80::1:2%eth0", "fe80::/64"},
                      GroupRow{"NotAnAddress", "somewhere", "somewhere"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageAddresses, AreEveryAddressOfTheMachineOrTheOneBound) {
    const std::vector<std::string> machine = {"192.168.1.5", "10.0.0.7"};
    EXPECT_EQ(PageAddresses(machine, "", 8080),
              (std::vector<std::string>{"http://192.168.1.5:8080", "http://10.0.0.7:8080"}));
    // A bound address replaces the machine's list, since the page answers nowhere else.
    EXPECT_EQ(PageAddresses(machine, "10.0.0.7", 81), (std::vector<std::string>{"http://10.0.0.7:81"}));
    EXPECT_TRUE(PageAddresses({}, "", 8080).empty());
    // Loopback would lead another device to itself. On a machine without a network the list may be
    // empty, and then nothing is checked.
    for (const std::string& address : LocalIPv4Addresses())
        EXPECT_NE(address.rfind("127.", 0), 0u) << address;
}

// The three finder patterns a reader looks for: a dark ring of 7 × 7 modules around a dark 3 × 3 core.
bool FinderAt(const QrCode& code, int left, int top) {
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 7; ++x) {
            const bool ring = x == 0 || y == 0 || x == 6 || y == 6;
            const bool core = x >= 2 && x <= 4 && y >= 2 && y <= 4;
            // Light modules count as well: (1, 1) lies in neither ring nor core, so a dark module
            // there fails the match.
            if (code.Dark(left + x, top + y) != (ring || core)) return false;
        }
    }
    return true;
}

TEST(QrCode, OfAnAddressHasItsFinderPatterns) {
    // The longest link an IPv4 address can give: 15 characters of address and a five-digit port.
    const std::optional<QrCode> code = EncodeQr("http://192.168.100.200:65535");
    ASSERT_TRUE(code);
    EXPECT_GE(code->size, 21);
    // A QR symbol of version v is 17 + 4v modules wide, so the smallest is 21.
    EXPECT_EQ((code->size - 17) % 4, 0);
    ASSERT_EQ(code->dark.size(), static_cast<std::size_t>(code->size * code->size));
    EXPECT_TRUE(FinderAt(*code, 0, 0));
    EXPECT_TRUE(FinderAt(*code, code->size - 7, 0));
    EXPECT_TRUE(FinderAt(*code, 0, code->size - 7));
    // A QR symbol has no finder in its fourth corner, which is how a reader tells its orientation.
    EXPECT_FALSE(FinderAt(*code, code->size - 7, code->size - 7));
}

}  // namespace
}  // namespace korvane
