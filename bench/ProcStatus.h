#pragma once

// Reading this process's figures from /proc, for the benchmarks.

#include <fstream>
#include <string>

namespace velmora::bench {

// A "Name:   value" line of a /proc status file, as a number (kB for memory lines); -1 when absent.
inline long statusValue(const std::string &file, const std::string &key)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + ":", 0) == 0)
            return std::stol(line.substr(key.size() + 1));
    }
    return -1;
}

} // namespace velmora::bench
