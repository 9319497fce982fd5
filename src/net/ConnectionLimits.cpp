/*
 * Keeps a total and a per-address count that move together: Admit raises both or neither, so each
 * admitted connection needs exactly one Release with the same address string.
 */
#include "net/ConnectionLimits.h"

#include <sys/resource.h>

#include <algorithm>

namespace korvane {

bool ConnectionLimits::Admit(const std::string& address) {
    if (open_ >= limits_.connections) return false;
    int& from = byAddress_[address];
    if (from >= limits_.connectionsPerAddress) return false;
    ++from;
    ++open_;
    return true;
}

void ConnectionLimits::Release(const std::string& address) {
    const auto it = byAddress_.find(address);
    if (it == byAddress_.end()) return;
    // An address leaves the map with its last connection, so the map holds no past visitors.
    if (--it->second <= 0) byAddress_.erase(it);
    --open_;
}

int ConnectionLimits::OpenFrom(const std::string& address) const {
    const auto it = byAddress_.find(address);
    return it == byAddress_.end() ? 0 : it->second;
}

void RaiseOpenFileLimit(int connections) {
    // The window, the sound server's client and the journal hold a few hundred files at most.
    const rlim_t wanted = static_cast<rlim_t>(connections) + 512;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted) return;
    // For 1000 connections 1512 is wanted; under a hard limit of 1024 the soft limit becomes 1024.
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace korvane
