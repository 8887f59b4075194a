/*
 * Sets, tests and removes the marker attribute through the file system, reducing each result to a
 * bool. The QString overloads convert the path and call the std::string ones.
 */
#include "pipeline/ProcessedMarker.h"

#include "platform/fs/PathNames.h"

namespace velmora::ProcessedMarker {

using fs::PathNames::nativePath;

namespace {

// Built from the string_view constant on first use, then shared by later calls. C++ runs this
// initialisation once even when threads race.
const std::string &fullName()
{
    static const std::string name(extendedAttributeName);
    return name;
}

} // namespace

bool isMarked(const std::string &path, fs::FileSystem &fileSystem)
{
    // Tests whether a size came back, not what it is: an attribute of size 0 still counts as
    // marked. An error reads as unmarked.
    return fileSystem.extendedAttributeSize(path, fullName()).has_value();
}

bool mark(const std::string &path, fs::FileSystem &fileSystem)
{
    return fileSystem.setExtendedAttribute(path, fullName(), value).has_value();
}

bool unmark(const std::string &path, fs::FileSystem &fileSystem)
{
    return fileSystem.removeExtendedAttribute(path, fullName()).has_value();
}

bool mark(const fs::FileDescriptor &file, fs::FileSystem &fileSystem)
{
    return fileSystem.setExtendedAttribute(file, fullName(), value).has_value();
}

bool unmark(const fs::FileDescriptor &file, fs::FileSystem &fileSystem)
{
    return fileSystem.removeExtendedAttribute(file, fullName()).has_value();
}

bool isMarked(const QString &path, fs::FileSystem &fileSystem)
{
    return isMarked(nativePath(path), fileSystem);
}

bool mark(const QString &path, fs::FileSystem &fileSystem)
{
    return mark(nativePath(path), fileSystem);
}

bool unmark(const QString &path, fs::FileSystem &fileSystem)
{
    return unmark(nativePath(path), fileSystem);
}

} // namespace velmora::ProcessedMarker
