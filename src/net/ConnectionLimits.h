#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "net/WebRoutes.h"

namespace korvane {

// The group a client's connections count in: an IPv4 address alone, an IPv6 address by its /64 (one
// machine takes as many addresses of its network's /64 as it likes). Text that is no IPv6 address is
// its own group.
std::string ClientGroup(std::string_view address);

// Counts the open connections, in all and by the group of addresses they come from, and shares the
// server among the groups: one group never holds more than its share, room is kept for groups that
// have no connection yet, and when the server is full a newcomer takes the place of a connection of
// the group that holds the most.
class ConnectionLimits {
  public:
    struct Admission {
        bool admitted = false;
        // A connection of this group must close to make room; it is already counted out.
        std::optional<std::string> evictFrom;
    };

    explicit ConnectionLimits(WebLimits limits = {}) : limits_(limits) {}

    // Counts the connection when it is admitted.
    Admission Admit(const std::string& group);
    // A connection Admit counted has closed (one it named to evict is not released again).
    void Release(const std::string& group);

    int Open() const { return open_; }
    int OpenFrom(const std::string& group) const;
    const WebLimits& Limits() const { return limits_; }

  private:
    // The group holding the most connections, with their count.
    std::pair<std::string, int> Fullest() const;
    void Count(const std::string& group);

    WebLimits limits_;
    int open_ = 0;
    std::map<std::string, int> byGroup_;
};

// Raises the soft limit of open files so that the connections allowed, and the program's own files
// beside them, fit; as far as the hard limit allows.
void RaiseOpenFileLimit(int connections);

}  // namespace korvane
