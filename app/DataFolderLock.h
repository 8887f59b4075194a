#pragma once

#include "platform/fs/FileSystem.h"

#include <QString>

#include <sys/types.h>
#include <system_error>

namespace velmora {

// Velmora's hold on its data folder for the life of the process: an exclusive flock() on the file
// "velmora.lock" in it. The session bus keeps one Velmora per session; this keeps one per data
// folder, so that two instances on two session buses with one home never write over each other's
// stores. The folder is made (0700) when missing; the lock file is 0600 and holds the owner's
// process id, for the message of an instance turned away. The kernel lets go of the lock when the
// process ends, however it ends, so nothing stale can keep a new start out.
class DataFolderLock
{
public:
    enum class Status {
        held, // this process holds the folder
        heldElsewhere, // another process holds it
        unavailable, // the folder or the lock file cannot be made or opened (error() says why)
    };

    static constexpr const char *fileName = "velmora.lock";

    // Takes the lock at once or not at all; never waits. The folder is made through `fileSystem`.
    explicit DataFolderLock(const QString &folder, fs::FileSystem &fileSystem = fs::FileSystem::shared());
    // Lets go of the lock.
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock &) = delete;
    DataFolderLock &operator=(const DataFolderLock &) = delete;

    Status status() const { return m_status; }
    // For heldElsewhere: the process the lock file names; 0 when it names none.
    pid_t owner() const { return m_owner; }
    // For unavailable: why.
    std::error_code error() const { return m_error; }

private:
    int m_fd = -1;
    Status m_status = Status::unavailable;
    pid_t m_owner = 0;
    std::error_code m_error;
};

} // namespace velmora
