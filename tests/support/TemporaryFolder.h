#pragma once

#include <string>

namespace velmora::test {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it on destruction.
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;

    // The folder's absolute path, links resolved.
    const std::string &path() const { return m_path; }
    // path() + "/" + relative.
    std::string operator/(const std::string &relative) const { return m_path + "/" + relative; }

private:
    std::string m_path;
};

} // namespace velmora::test
