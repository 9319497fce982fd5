/*
 * Decides how a request is answered from its method and target alone, without touching the network
 * or the race. RouteRequest checks the method, cuts off the query, decodes the path and compares
 * it whole with the fixed routes. For a resource found this way, ResourceName and ContentType give
 * its stored name and its header value.
 */
#include "net/WebRoutes.h"

#include <string>

#include "net/RaceJson.h"

namespace korvane {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path percent-decoded; nothing when an escape is broken.
std::optional<std::string> Decoded(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%') {
            out += path[i];
            continue;
        }
        // Both digits must lie inside the path: "%4" is refused, while "%41" gives 4 * 16 + 1 =
        // 65, the letter A. Decoding happens once, so "%2541" becomes "%41" and stays so.
        if (i + 2 >= path.size()) return std::nullopt;
        const int high = HexDigit(path[i + 1]);
        const int low = HexDigit(path[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::optional<WebResource> ResourceAt(std::string_view path) {
    if (path == "/" || path == "/index.html") return WebResource::Page;
    if (path == "/style.css") return WebResource::Style;
    if (path == "/app.js") return WebResource::Script;
    if (path == "/favicon.ico") return WebResource::Icon;
    if (path == "/api/race") return WebResource::Race;
    if (path == "/api/events") return WebResource::Events;
    return std::nullopt;
}

}  // namespace

WebAnswer RouteRequest(std::string_view method, std::string_view target) {
    WebAnswer answer;
    const bool head = method == "HEAD";
    // Method names are compared with case, so "get" is answered 405 too, whatever its path.
    if (method != "GET" && !head) {
        answer.status = 405;
        answer.withBody = true;
        return answer;
    }
    answer.withBody = !head;
    // The cut comes before decoding, so an escaped "%3F" remains part of the path instead of
    // starting a query.
    const std::string_view path = target.substr(0, target.find_first_of("?#"));
    const std::optional<std::string> decoded = Decoded(path);
    // The order matters: the decoded text may be read only when decoding succeeded.
    if (!decoded || !IsValidUtf8(*decoded)) {
        answer.status = 400;
        return answer;
    }
    answer.resource = ResourceAt(*decoded);
    answer.status = answer.resource ? 200 : 404;
    return answer;
}

std::string_view ResourceName(WebResource resource) {
    switch (resource) {
        case WebResource::Page:
            return "index.html";
        case WebResource::Style:
            return "style.css";
        case WebResource::Script:
            return "app.js";
        case WebResource::Icon:
            return "favicon.ico";
        // Race and Events have an empty name, unlike the four resources above.
        case WebResource::Race:
            return "";
        case WebResource::Events:
            return "";
    }
    return "";
}

std::string_view ContentType(WebResource resource) {
    switch (resource) {
        case WebResource::Page:
            return "text/html; charset=utf-8";
        case WebResource::Style:
            return "text/css; charset=utf-8";
        case WebResource::Script:
            return "text/javascript; charset=utf-8";
        case WebResource::Icon:
            return "image/x-icon";
        case WebResource::Race:
            return "application/json; charset=utf-8";
        case WebResource::Events:
            return "text/event-stream; charset=utf-8";
    }
    // Reached only by a value outside the enumerators; without a default case, compilers can warn
    // when a new one is not handled.
    return "application/octet-stream";
}

}  // namespace korvane
