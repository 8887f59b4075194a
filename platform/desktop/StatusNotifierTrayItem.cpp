#include "platform/desktop/StatusNotifierTrayItem.h"

#include <QGuiApplication>
#include <QPalette>

namespace velmora::desktop {

StatusNotifierTrayItem::StatusNotifierTrayItem(QObject *parent)
    : TrayItem(parent)
{
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // The context menu is shown by the tray itself; a middle click does nothing.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            emit activated();
    });
}

void StatusNotifierTrayItem::setIcon(const QIcon &icon)
{
    m_icon.setIcon(icon);
}

void StatusNotifierTrayItem::setToolTip(const QString &text)
{
    m_icon.setToolTip(text);
}

void StatusNotifierTrayItem::setMenu(QMenu *menu)
{
    m_icon.setContextMenu(menu);
}

void StatusNotifierTrayItem::show()
{
    m_icon.show();
}

QRect StatusNotifierTrayItem::geometry() const
{
    return m_icon.geometry();
}

QColor StatusNotifierTrayItem::panelTextColor() const
{
    return panelTextColor(qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
        QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText));
}

QColor StatusNotifierTrayItem::panelTextColor(const QString &currentDesktop, const QColor &paletteText)
{
    const QStringList desktops = currentDesktop.split(u':', Qt::SkipEmptyParts);
    for (const QString &desktop : desktops) {
        if (desktop.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0
            || desktop.compare(QLatin1String("ubuntu"), Qt::CaseInsensitive) == 0
            || desktop.compare(QLatin1String("Unity"), Qt::CaseInsensitive) == 0)
            return QColor(0xf2, 0xf2, 0xf2);
    }
    return paletteText;
}

} // namespace velmora::desktop
