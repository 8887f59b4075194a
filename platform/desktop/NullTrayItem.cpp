/*
 * Supplies the one non-trivial answer, a text colour from the application's active palette.
 */
#include "platform/desktop/NullTrayItem.h"

#include <QGuiApplication>
#include <QPalette>

namespace velmora::desktop {

QColor NullTrayItem::panelTextColor() const
{
    return QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
}

} // namespace velmora::desktop
