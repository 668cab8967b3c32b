// What the timing probes of the bench scripts share: starting a program, reading a percentile.
#pragma once

#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qorl::bench {

// Starts a program with these words, found on PATH; its process id, or -1.
inline pid_t startProgram(const std::vector<std::string>& line) {
    std::vector<char*> args;
    for (const std::string& w : line) args.push_back(const_cast<char*>(w.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    return pid;
}

// The value at fraction `p` of the sorted values, the nearest one; `values` must not be empty.
inline double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5));
    return values[index];
}

}  // namespace qorl::bench
