/*
 * Builds the data folder's path as text, from the override if there is one and otherwise from the
 * user's data folder.
 */
#include "core/AppDirectories.h"

#include "platform/fs/FileSystem.h"
#include "platform/fs/PathNames.h"

#include <QDir>

namespace velmora::AppDirectories {

QString dataDirectory(fs::FileSystem &files)
{
    const auto overridden = files.environmentVariable("VELMORA_DATA_DIR");
    if (overridden && !overridden->empty())
        return fs::PathNames::displayPath(*overridden);
    const auto dataHome = files.userDataFolder();
    QString folder =
        dataHome ? fs::PathNames::displayPath(*dataHome) : QDir::homePath() + QStringLiteral("/.local/share");
    // A data home such as "/" already ends in a slash and must not get a second one.
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + QStringLiteral("Velmora");
}

} // namespace velmora::AppDirectories
