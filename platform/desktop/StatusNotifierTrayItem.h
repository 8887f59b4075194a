#pragma once

#include "platform/desktop/StatusNotifierTypes.h"
#include "platform/desktop/TrayItem.h"

#include <QDBusConnection>
#include <QPointer>

class QDBusServiceWatcher;

namespace velmora::desktop {

class DBusMenuExporter;
class StatusNotifierItemAdaptor;

// The tray icon as a StatusNotifierItem of our own on the session bus (KDE Plasma, GNOME with the
// AppIndicator extension, waybar, XFCE, MATE and Cinnamon with their plugins). The item serves
// /StatusNotifierItem and its menu as a dbusmenu at /MenuBar on the application's connection and
// registers that path with the StatusNotifierWatcher, again whenever a watcher (re)starts.
//
// The host's click reaches activated() with what it carries: the clicked point (where the host
// gives screen coordinates; null for 0,0) and the activation token it provided just before. Hosts
// that ask for the menu themselves (ContextMenu) get the QMenu at the point. Such trays deliver no
// drops and do not tell where the icon sits; they have no disabled look, and the icon's Title is
// "Velmora".
class StatusNotifierTrayItem : public TrayItem
{
    Q_OBJECT

public:
    static inline const QString title = QStringLiteral("Velmora");
    static inline const QString itemPath = QStringLiteral("/StatusNotifierItem");
    static inline const QString menuPath = QStringLiteral("/MenuBar");

    explicit StatusNotifierTrayItem(QObject *parent = nullptr);
    ~StatusNotifierTrayItem() override;

    void setIcon(const QIcon &icon, const QString &themeName) override;
    void setToolTip(const QString &text) override;
    void setAccessibleDescription(const QString &) override { }
    void setMenu(QMenu *menu) override;
    void show() override;
    QRect geometry() const override { return {}; }
    bool acceptsDrops() const override { return false; }
    QColor panelTextColor() const override;

    QString iconName() const { return m_iconName; }
    StatusNotifierPixmaps iconPixmaps() const { return m_pixmaps; }
    QString toolTip() const { return m_toolTip; }

    // What the host calls (through the adaptor).
    void hostActivated(QPoint point);
    void hostAskedForMenu(QPoint point);
    void hostProvidedActivationToken(const QString &token);

    // The text colour of the panels of the desktop named by XDG_CURRENT_DESKTOP, as far as it is
    // fixed: GNOME Shell's top bar is dark in its light and dark styles alike, and so are the bars
    // sway starts (swaybar, waybar) unless restyled; elsewhere the panel follows the colour
    // scheme, whose text colour is `paletteText`.
    static QColor panelTextColor(const QString &currentDesktop, const QColor &paletteText);

private:
    void registerWithWatcher();
    void announce(void (StatusNotifierItemAdaptor::*signal)());

    QDBusConnection m_bus;
    StatusNotifierItemAdaptor *m_adaptor = nullptr;
    DBusMenuExporter *m_menuExporter = nullptr;
    QDBusServiceWatcher *m_watcherWatcher = nullptr;
    QPointer<QMenu> m_menu;
    QString m_iconName;
    StatusNotifierPixmaps m_pixmaps;
    QString m_toolTip;
    QString m_activationToken;
    QList<void (StatusNotifierItemAdaptor::*)()> m_pendingSignals;
    bool m_isExported = false;
    bool m_wantsShown = false;
};

} // namespace velmora::desktop
