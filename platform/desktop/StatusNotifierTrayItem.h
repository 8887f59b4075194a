#pragma once

#include "platform/desktop/TrayItem.h"

#include <QSystemTrayIcon>

namespace velmora::desktop {

// The tray icon as a StatusNotifierItem on the session bus (KDE Plasma, GNOME with the AppIndicator
// extension, XFCE, MATE and Cinnamon with their plugins), spoken by QSystemTrayIcon. Such trays
// deliver no drops and do not tell where the icon is; they have no disabled look and no separate
// accessible name (their Title is the application name).
class StatusNotifierTrayItem : public TrayItem
{
    Q_OBJECT

public:
    explicit StatusNotifierTrayItem(QObject *parent = nullptr);

    Kind kind() const override { return Kind::statusNotifier; }
    void setIcon(const QIcon &icon) override;
    void setToolTip(const QString &text) override;
    void setAccessibleDescription(const QString &) override { }
    void setMenu(QMenu *menu) override;
    void show() override;
    QRect geometry() const override;
    bool acceptsDrops() const override { return false; }
    QColor panelTextColor() const override;

    // The text colour of the panels of the desktop named by XDG_CURRENT_DESKTOP, as far as it is
    // fixed: GNOME Shell's top bar is dark in its light and dark styles alike; elsewhere the panel
    // follows the colour scheme, whose text colour is `paletteText`.
    static QColor panelTextColor(const QString &currentDesktop, const QColor &paletteText);

private:
    QSystemTrayIcon m_icon;
};

} // namespace velmora::desktop
