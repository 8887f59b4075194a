/*
 * Relays the shared ReducedMotion's state and change signal to QML, keeping no copy: a read always
 * asks the source.
 */
#include "ui/MotionBridge.h"

#include "platform/desktop/ReducedMotion.h"

namespace velmora::ui {

MotionBridge::MotionBridge(QObject *parent)
    : QObject(parent)
{
    connect(&desktop::ReducedMotion::shared(), &desktop::ReducedMotion::reducedChanged, this,
        &MotionBridge::reducedChanged);
}

bool MotionBridge::reduced() const
{
    return desktop::ReducedMotion::shared().isReduced();
}

} // namespace velmora::ui
