#pragma once

#include "platform/fs/FileSystem.h"

namespace velmora::fs {

// The real file system, through POSIX and Linux calls. Holds no state.
class LinuxFileSystem final : public FileSystem
{
public:
    std::optional<std::string> environmentVariable(const std::string &name) override;
    Result<std::string> homeFolder() override;
    Result<std::string> userDataFolder() override;
    std::optional<std::string> desktopFolder() override;
    std::optional<std::string> downloadsFolder() override;

    Status createFolder(const std::string &path) override;
    Status writeFile(const std::string &path, std::span<const std::uint8_t> data) override;
    Status writeFileAtomically(const std::string &path, std::span<const std::uint8_t> data) override;

    Result<FileAttributes> attributes(const std::string &path) override;
    Status setDates(const std::string &path, std::optional<FileTime> creationDate,
        std::optional<FileTime> modificationDate, std::optional<FileTime> accessDate) override;

    Status move(const std::string &from, const std::string &to) override;
    Status remove(const std::string &path) override;
    bool exists(const std::string &path) override;
    bool isFolder(const std::string &path) override;
    Result<std::vector<std::string>> listFolder(const std::string &path) override;
    Result<std::string> realPath(const std::string &path) override;
    Result<FileStatus> status(const std::string &path) override;
    std::string expandTilde(const std::string &path) override;

    Result<std::size_t> extendedAttributeSize(const std::string &path, const std::string &name) override;
    Status setExtendedAttribute(
        const std::string &path, const std::string &name, std::string_view value) override;
    Status removeExtendedAttribute(const std::string &path, const std::string &name) override;

    Result<std::string> trash(const std::string &path) override;
    Status forgetTrashedItem(const std::string &pathInTrash) override;

private:
    std::optional<std::string> userFolder(std::string_view key);
};

} // namespace velmora::fs
