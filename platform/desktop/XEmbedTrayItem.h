#pragma once

#include "platform/desktop/TrayItem.h"

#include <QAbstractNativeEventFilter>
#include <QImage>
#include <QPointer>

#include <memory>

class QWidget;

namespace velmora::desktop {

// The tray icon as a small window of our own docked into the X11 system tray (the XEmbed system
// tray protocol: the tray owns the selection _NET_SYSTEM_TRAY_S<screen> and reparents windows that
// send it SYSTEM_TRAY_REQUEST_DOCK). Being our window, it takes file drops (Qt's XDND handling
// delivers them), knows where it is on screen, and draws itself on the panel's own background,
// from which it also tells the colour an icon reads in. When the tray goes away (a panel restart),
// the icon is withdrawn and docks again as soon as a tray announces itself.
class XEmbedTrayItem : public TrayItem, private QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // Whether the application runs on X11 and a system tray manages its screen.
    static bool isTrayPresent();

    explicit XEmbedTrayItem(QObject *parent = nullptr);
    ~XEmbedTrayItem() override;

    void setIcon(const QIcon &icon, const QString &themeName) override;
    void setToolTip(const QString &text) override;
    void setAccessibleDescription(const QString &text) override;
    void setMenu(QMenu *menu) override;
    void show() override;
    QRect geometry() const override;
    bool acceptsDrops() const override { return true; }
    QColor panelTextColor() const override { return m_panelTextColor; }

    // The colour that reads on a panel with this background: light on dark panels, dark on light.
    static QColor textColorFor(const QImage &background);

private:
    class IconWidget;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    void requestDock();
    void embedded();
    void withdrawn();
    void grabBackground();

    std::unique_ptr<IconWidget> m_widget;
    QPointer<QMenu> m_menu;
    QIcon m_icon;
    QImage m_background;
    QColor m_panelTextColor;
    bool m_wantsShown = false;
    bool m_isEmbedded = false;
    quint32 m_window = 0;
    quint32 m_root = 0;
    int m_screenNumber = 0;
};

} // namespace velmora::desktop
