/*
 * Collects the machine's IPv4 addresses from the system's interface list and, as a separate step
 * that asks the system nothing, turns a list passed in, or a single bound address, into http
 * addresses with a port.
 */
#include "net/LocalAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

namespace korvane {

std::vector<std::string> LocalIPv4Addresses() {
    std::vector<std::string> found;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return found;
    for (const ifaddrs* it = list; it; it = it->ifa_next) {
        // An interface may be listed without an address, so the null test must come before the
        // family is read.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
        if ((it->ifa_flags & IFF_UP) == 0 || (it->ifa_flags & IFF_LOOPBACK) != 0) continue;
        in_addr address{};
        // The interface list holds a sockaddr_in wherever the family is AF_INET.
        address = reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr;
        if ((ntohl(address.s_addr) >> 24) == 127) continue;
        char text[INET_ADDRSTRLEN] = {};
        if (!::inet_ntop(AF_INET, &address, text, sizeof text)) continue;
        if (std::find(found.begin(), found.end(), text) == found.end()) found.emplace_back(text);
    }
    ::freeifaddrs(list);
    return found;
}

std::vector<std::string> PageAddresses(const std::vector<std::string>& machine, const std::string& bound,
                                       std::uint16_t port) {
    std::vector<std::string> out;
    const std::string suffix = ":" + std::to_string(port);
    if (!bound.empty()) {
        out.push_back("http://" + bound + suffix);
        return out;
    }
    for (const std::string& address : machine) out.push_back("http://" + address + suffix);
    return out;
}

}  // namespace korvane
