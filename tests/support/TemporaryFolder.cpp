/*
 * Makes a uniquely named folder with mkdtemp() and deletes the whole tree with the object.
 */
#include "support/TemporaryFolder.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace velmora::test {

TemporaryFolder::TemporaryFolder()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/velmora-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder in " + pattern);
    m_path = std::filesystem::canonical(pattern).string();
}

TemporaryFolder::~TemporaryFolder()
{
    // Taking the error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace velmora::test
