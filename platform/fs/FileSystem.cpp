/*
 * Builds one LinuxFileSystem on first use, thread-safely, and shares it.
 */
#include "platform/fs/FileSystem.h"

#include "platform/fs/LinuxFileSystem.h"

namespace velmora::fs {

FileSystem &FileSystem::shared()
{
    static LinuxFileSystem instance;
    return instance;
}

} // namespace velmora::fs
