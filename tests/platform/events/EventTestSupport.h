#pragma once

// Real folders and files for the event-stream and folder-watcher tests.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace velmora::testing {

// A fresh folder under the temporary directory, removed with everything in it at the end.
class TempTree
{
public:
    TempTree()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-events-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = std::filesystem::canonical(pattern).string();
    }
    ~TempTree()
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    TempTree(const TempTree &) = delete;
    TempTree &operator=(const TempTree &) = delete;

    const std::string &path() const { return m_path; }
    std::string operator/(std::string_view relative) const { return m_path + "/" + std::string(relative); }

private:
    std::string m_path;
};

inline void writeFile(const std::string &path, std::string_view content = "data")
{
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

inline void makeFolders(const std::string &path)
{
    std::filesystem::create_directories(path);
}

// True when some event in `events` is about `path` and carries every bit of `flags`.
template<typename Events>
bool hasEvent(const Events &events, const std::string &path, std::uint32_t flags)
{
    for (const auto &event : events) {
        if (event.path == path && (event.flags & flags) == flags)
            return true;
    }
    return false;
}

} // namespace velmora::testing
