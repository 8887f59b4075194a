/*
 * Lets QML format byte counts by passing each one to the core formatter.
 */
#include "ui/ByteFormatBridge.h"

#include "core/ByteFormat.h"

namespace velmora::ui {

ByteFormatBridge::ByteFormatBridge(QObject *parent)
    : QObject(parent)
{ }

QString ByteFormatBridge::string(qint64 bytes) const
{
    return ByteFormat::string(bytes);
}

} // namespace velmora::ui
