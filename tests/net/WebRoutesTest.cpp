/*
 * Checks the parts of the live-results server that need no socket: the routing of a request, the
 * connection shares, the addresses shown for the page and the QR code. Plain values go in and
 * returned values are compared. The routes run from a table, one test a row; the other tests call
 * their function or object directly. The steps of the connection test build on each other's
 * counts, so their order matters.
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

// One request and the answer it must get. An empty resource goes with the refusals, 400, 404 and
// 405.
struct RouteRow {
    const char* name;
    std::string method;
    std::string target;
    int status;
    std::optional<WebResource> resource;
    // Rows that leave this out expect a body, refusals included; the HEAD row alone sets it to
    // false.
    bool withBody = true;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RouteRow. Without it a failing row would be printed as raw bytes.
void PrintTo(const RouteRow& row, std::ostream* os) {
    *os << row.name;
}

class Routes : public ::testing::TestWithParam<RouteRow> {};

// Fixed routes, read-only methods: nothing in a request names a file or changes anything.
TEST_P(Routes, AnswerEveryRequestFromTheFixedTable) {
    const RouteRow& row = GetParam();
    const WebAnswer answer = RouteRequest(row.method, row.target);
    EXPECT_EQ(answer.status, row.status);
    EXPECT_EQ(answer.resource, row.resource);
    EXPECT_EQ(answer.withBody, row.withBody);
}

// The rows also fix the order of the checks. POST to an unknown path gives 405, so the method is
// judged before the path. Escapes are decoded before the path is matched: %2f becomes a slash and
// %61 an "a". A broken escape or bytes that are not valid UTF-8 give 400, while %D0%96 is a valid
// Cyrillic letter that merely names no route, hence 404. Each row's name becomes part of a test
// name, so it must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Net, Routes,
    ::testing::Values(RouteRow{"Page", "GET", "/", 200, WebResource::Page},
                      RouteRow{"PageByName", "GET", "/index.html", 200, WebResource::Page},
                      RouteRow{"Style", "GET", "/style.css", 200, WebResource::Style},
                      RouteRow{"Script", "GET", "/app.js", 200, WebResource::Script},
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

TEST(ConnectionLimits, AdmitWithinTheSharesOfOneAddressAndOfAll) {
    ConnectionLimits limits({.connections = 5, .connectionsPerAddress = 3});
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(limits.Admit("10.0.0.1"));
    // Two of the five places are still free here; the address's own share of three refuses it.
    EXPECT_FALSE(limits.Admit("10.0.0.1"));
    EXPECT_TRUE(limits.Admit("10.0.0.2"));
    EXPECT_TRUE(limits.Admit("10.0.0.3"));
    // Five open in all: a sixth address waits too.
    EXPECT_FALSE(limits.Admit("10.0.0.4"));
    // The refused calls took no place: 3 + 1 + 1 are open.
    EXPECT_EQ(limits.Open(), 5);
    limits.Release("10.0.0.1");
    EXPECT_EQ(limits.OpenFrom("10.0.0.1"), 2);
    EXPECT_TRUE(limits.Admit("10.0.0.4"));
    // This address now holds two of its three, but the admission just before filled the fifth
    // place, so the total refuses it.
    EXPECT_FALSE(limits.Admit("10.0.0.1"));
    // A release that was never admitted changes no count.
    limits.Release("10.9.9.9");
    EXPECT_EQ(limits.Open(), 5);
}

TEST(PageAddresses, AreEveryAddressOfTheMachineOrTheOneBound) {
    const std::vector<std::string> machine = {"192.168.1.5", "10.0.0.7"};
    // An empty bound address stands for all of the machine's, listed in the order given.
    EXPECT_EQ(PageAddresses(machine, "", 8080),
              (std::vector<std::string>{"http://192.168.1.5:8080", "http://10.0.0.7:8080"}));
    EXPECT_EQ(PageAddresses(machine, "10.0.0.7", 81), (std::vector<std::string>{"http://10.0.0.7:81"}));
    EXPECT_TRUE(PageAddresses({}, "", 8080).empty());
    // Runs on the real addresses of the machine, so it also passes with none. rfind from position
    // 0 returns 0 only for a text that starts with the prefix, here loopback.
    for (const std::string& address : LocalIPv4Addresses())
        EXPECT_NE(address.rfind("127.", 0), 0u) << address;
}

// The three finder patterns a reader looks for: a dark ring of 7 × 7 modules around a dark 3 × 3 core.
bool FinderAt(const QrCode& code, int left, int top) {
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 7; ++x) {
            const bool ring = x == 0 || y == 0 || x == 6 || y == 6;
            const bool core = x >= 2 && x <= 4 && y >= 2 && y <= 4;
            // The modules between ring and core must be light, so a solid dark square fails: (1,
            // 3) is in neither, and a dark module there returns false.
            if (code.Dark(left + x, top + y) != (ring || core)) return false;
        }
    }
    return true;
}

TEST(QrCode, OfAnAddressHasItsFinderPatterns) {
    // As long as such an address gets: three digits in each group that can vary the length and a
    // five-digit port, 28 characters.
    const std::optional<QrCode> code = EncodeQr("http://192.168.100.200:65535");
    ASSERT_TRUE(code);
    EXPECT_GE(code->size, 21);
    // A QR code of version v has 17 + 4v modules a side: 21, 25, 29 and so on.
    EXPECT_EQ((code->size - 17) % 4, 0);
    // Asserted, so that the pattern checks below do not run on a grid of the wrong size.
    ASSERT_EQ(code->dark.size(), static_cast<std::size_t>(code->size * code->size));
    EXPECT_TRUE(FinderAt(*code, 0, 0));
    EXPECT_TRUE(FinderAt(*code, code->size - 7, 0));
    EXPECT_TRUE(FinderAt(*code, 0, code->size - 7));
    // The fourth corner has no finder pattern, which is how a reader tells which way up the code
    // is.
    EXPECT_FALSE(FinderAt(*code, code->size - 7, code->size - 7));
}

}  // namespace
}  // namespace korvane
