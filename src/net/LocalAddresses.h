#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

// Every IPv4 address of the machine's interfaces that are up, loopback excepted, in dotted form, each
// once, in the order the system lists them.
std::vector<std::string> LocalIPv4Addresses();

// The addresses a phone types to reach the server bound to `bound` ("" for all addresses): one per
// address of the machine, or the one bound, as "http://192.168.1.5:8080".
std::vector<std::string> PageAddresses(const std::vector<std::string>& machine, const std::string& bound,
                                       std::uint16_t port);

}  // namespace korvane
