#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

namespace korvane {

// What the live results server serves: a fixed set of routes, nothing taken from the URL beyond
// matching it whole, so no request names a file or changes the race.
enum class WebResource { Page, Style, Script, Icon, Race, Events };

struct WebAnswer {
    int status = 404;
    // The resource to serve, with status 200.
    std::optional<WebResource> resource;
    // False for HEAD: the headers of the answer, without its body.
    bool withBody = true;
};

// The answer to a request line's method and its path as sent (percent-encoded, with its query): GET
// and HEAD of a route are served, its query ignored; any other method is 405; a path that is not
// valid UTF-8, once decoded, is 400; every other path 404.
WebAnswer RouteRequest(std::string_view method, std::string_view target);

// The methods a 405 names in its Allow header.
inline constexpr std::string_view kAllowedMethods = "GET, HEAD";

// The name of a resource built into the program (under the resources' prefix), and its content type.
std::string_view ResourceName(WebResource resource);
std::string_view ContentType(WebResource resource);

// Limits that keep hostile clients from holding the server.
struct WebLimits {
    // Open connections in all, and from one group of addresses (see ClientGroup; a phone opens a
    // handful), and of the ones in all the room kept for groups that have none yet.
    int connections = 1000;
    int connectionsPerAddress = 64;
    int newcomers = 100;
    // A request's bytes (its line and headers; no route takes a body), and the time it may take to
    // arrive, counted from the connection or from the end of the answer before.
    std::size_t requestBytes = 16 * 1024;
    std::chrono::milliseconds requestTime{10'000};
    // What an event stream may hold unsent for a reader that does not read, before it is dropped.
    std::size_t unsentBytes = 1024 * 1024;
    // A stream with nothing to say still says so this often, so dead readers are found.
    std::chrono::milliseconds keepAlive{15'000};
};

}  // namespace korvane
