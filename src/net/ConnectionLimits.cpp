#include "net/ConnectionLimits.h"

#include <arpa/inet.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>

namespace korvane {

std::string ClientGroup(std::string_view address) {
    // A link-local address's zone names the receiving interface, not the client.
    const std::string text(address.substr(0, address.find('%')));
    std::array<unsigned char, 16> bytes{};
    if (::inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1) return std::string(address);
    // The interface half of the address is the machine's own choice.
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    std::array<char, INET6_ADDRSTRLEN> prefix{};
    if (!::inet_ntop(AF_INET6, bytes.data(), prefix.data(), prefix.size())) return text;
    return std::string(prefix.data()) + "/64";
}

ConnectionLimits::Admission ConnectionLimits::Admit(const std::string& group) {
    const int from = OpenFrom(group);
    if (from >= limits_.connectionsPerAddress) return {};
    // Below the room kept for newcomers anyone is let in; within it, only a group not yet here.
    const int shared = std::max(0, limits_.connections - limits_.newcomers);
    if (open_ < shared || (open_ < limits_.connections && from == 0)) {
        Count(group);
        return {true, std::nullopt};
    }
    // Full: the group that holds the most gives up one, if it would still hold more than this one.
    auto [fullest, most] = Fullest();
    if (most <= from + 1) return {};
    Release(fullest);
    Count(group);
    return {true, std::move(fullest)};
}

void ConnectionLimits::Count(const std::string& group) {
    ++byGroup_[group];
    ++open_;
}

void ConnectionLimits::Release(const std::string& group) {
    const auto it = byGroup_.find(group);
    if (it == byGroup_.end()) return;
    if (--it->second <= 0) byGroup_.erase(it);
    --open_;
}

int ConnectionLimits::OpenFrom(const std::string& group) const {
    const auto it = byGroup_.find(group);
    return it == byGroup_.end() ? 0 : it->second;
}

std::pair<std::string, int> ConnectionLimits::Fullest() const {
    std::pair<std::string, int> fullest{std::string(), 0};
    for (const auto& [group, count] : byGroup_)
        if (count > fullest.second) fullest = {group, count};
    return fullest;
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
