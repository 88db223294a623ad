// This process's memory figures as /proc/self/status gives them, for the benchmarks that
// report what a load or a piece of music adds.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

// The value of a line of /proc/self/status in kB ("VmRSS:", "VmHWM:"); -1 without one.
inline int64_t StatusKb(const char *key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::stoll(line.substr(std::string(key).size()));
        }
    }
    return -1;
}
