#pragma once

#include <map>
#include <string>

#include "net/WebRoutes.h"

namespace korvane {

// Counts the open connections, in all and by the address they come from, and admits a new one only
// within the limits.
class ConnectionLimits {
  public:
    explicit ConnectionLimits(WebLimits limits = {}) : limits_(limits) {}

    // Counts the connection when it is admitted.
    bool Admit(const std::string& address);
    // A connection Admit counted has closed.
    void Release(const std::string& address);

    int Open() const { return open_; }
    int OpenFrom(const std::string& address) const;
    const WebLimits& Limits() const { return limits_; }

  private:
    WebLimits limits_;
    int open_ = 0;
    std::map<std::string, int> byAddress_;
};

// Raises the soft limit of open files so that the connections allowed, and the program's own files
// beside them, fit; as far as the hard limit allows.
void RaiseOpenFileLimit(int connections);

}  // namespace korvane
