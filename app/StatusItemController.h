#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QUrl>

class QMimeData;

namespace velmora {

class AppState;
class UpdateController;

namespace desktop {
class PopoverWindow;
class TrayItem;
struct TrayActivation;
} // namespace desktop

// The tray icon and its popover: the icon shows whether Velmora watches or is paused and whether
// an update waits (a dot), a click opens or closes the popover at the icon (with the focus, by the
// tray host's activation token where it gave one), and files dragged onto the icon open the
// popover without taking the focus and go to Quick Drop when dropped.
//
// The icon is the symbol "rectangle.compress.vertical" ("pause.rectangle" while paused, then
// dimmed: trays have no disabled look, so it is drawn at lower opacity), monochrome in the colour
// the tray item reports for its panel, with the update dot laid out by withDot(). While Velmora
// watches and no update waits, the tray is also given the theme's symbolic icon (symbolicIconName),
// which trays that recolour symbolic icons draw in their panel's colours. It follows the
// configuration and the pending update version: every change schedules one refresh on the next
// turn of the event loop, so a burst of changes redraws once, and nothing polls.
//
// The tray item may change while the application runs (a tray that comes later); on a desktop
// without a system tray it is a NullTrayItem and the popover window is an ordinary window. Main
// thread only.
class StatusItemController : public QObject
{
    Q_OBJECT

public:
    // Dimmed icons are drawn at this opacity.
    static constexpr qreal dimmedOpacity = 0.45;

    // The icon theme's name of Velmora's symbolic tray icon.
    static QString symbolicIconName();

    // Neither the tray item nor the popover is owned.
    StatusItemController(AppState &state, UpdateController &updates, desktop::TrayItem &tray,
        desktop::PopoverWindow &popover, QObject *parent = nullptr);

    // The icon goes into another tray item (the old one is left alone from now on).
    void setTray(desktop::TrayItem &tray);

    // Closes the popover when it is shown, else shows it activated at the anchor the click
    // carries. The click on the icon.
    void togglePopover(const desktop::TrayActivation &activation);
    // Shows the popover at the icon unless it is shown already; `activate` brings the application
    // forward and gives the popover the focus, with the host's token. The icon's place is the
    // tray's geometry, else the anchor of the last click on it (trays that tell it only then),
    // else the pointer.
    void showPopover(bool activate, const QString &activationToken = {});

    // Redraws the icon from the current state now.
    void refreshIcon();

    // What the icon shows, as refreshIcon() last set it.
    QString symbolName() const { return m_symbolName; }
    // The theme icon's name given to the tray; empty while paused or while an update waits.
    QString iconName() const { return m_iconName; }
    bool isDimmed() const { return m_isDimmed; }
    bool hasDot() const { return m_hasDot; }
    QString accessibleDescription() const { return m_accessibleDescription; }
    QString toolTip() const { return m_toolTip; }
    QIcon icon() const { return m_icon; }
    // How often the icon was redrawn.
    int refreshCount() const { return m_refreshCount; }

    // The symbol image with the update dot: a canvas 4 wide and 2 tall larger than the symbol (in
    // device-independent pixels, at the symbol's device pixel ratio), the symbol at its bottom left,
    // a ring 1.5 wide cleared around a 6 x 6 dot in the top right corner, the dot in the symbol's
    // `color`.
    static QImage withDot(const QImage &symbol, const QColor &color);
    // The icon for one state: pixmaps for every tray size at device pixel ratios 1 and 2.
    static QIcon renderIcon(const QString &symbolName, bool dimmed, bool dot, const QColor &color);
    // The file URLs a drag carries (see TrayItem::fileURLs).
    static QList<QUrl> fileURLs(const QMimeData *data);

private:
    void observeState();
    void scheduleRefresh();
    void filesEntered(const QList<QUrl> &urls);
    void filesDropped(const QList<QUrl> &urls);
    QColor iconColor() const;

    AppState &m_state;
    UpdateController &m_updates;
    QPointer<desktop::TrayItem> m_tray;
    desktop::PopoverWindow &m_popover;
    QRect m_lastAnchor;

    bool m_isRefreshScheduled = false;
    int m_refreshCount = 0;
    QString m_symbolName;
    QString m_iconName;
    bool m_isDimmed = false;
    bool m_hasDot = false;
    QString m_accessibleDescription;
    QString m_toolTip;
    QIcon m_icon;
};

} // namespace velmora
