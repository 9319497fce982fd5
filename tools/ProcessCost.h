// What a run costs the machine, for the measuring commands: the process's processor time and the calling
// thread's wake-ups, over a stretch of real time.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <string>

namespace korvane::tools {

// The whole process's processor time, in seconds: in the program itself and in the kernel on its behalf.
struct CpuTime {
    double user = 0;
    double system = 0;
};

inline CpuTime CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

// The calling thread's voluntary context switches: how often it slept and was woken.
inline long long Wakeups() {
    std::ifstream status("/proc/thread-self/status");
    std::string key;
    while (status >> key) {
        if (key == "voluntary_ctxt_switches:") {
            long long n = 0;
            status >> n;
            return n;
        }
    }
    return 0;
}

struct Cost {
    double seconds = 0;           // real time measured
    double cpuPercent = 0;        // of one core
    double systemPercent = 0;     // the part of it spent in the kernel
    double wakeupsPerSecond = 0;  // of the thread that measures
};

// From its construction to Done, on the thread that constructs it.
class CostMeter {
  public:
    CostMeter() : cpu_(CpuSeconds()), wakeups_(Wakeups()), start_(std::chrono::steady_clock::now()) {}
    Cost Done() const {
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        const CpuTime now = CpuSeconds();
        const double system = now.system - cpu_.system;
        return {s, (now.user - cpu_.user + system) / s * 100.0, system / s * 100.0,
                static_cast<double>(Wakeups() - wakeups_) / s};
    }

  private:
    CpuTime cpu_;
    long long wakeups_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace korvane::tools
