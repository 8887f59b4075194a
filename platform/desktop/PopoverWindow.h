#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>
#include <QString>

#include <QQuickItem>

namespace velmora::desktop {

// The window the popover's content lives in.
//
// As a popover: a frameless, always-on-top tool window with no taskbar or pager entry, placed at
// the tray icon (under it below a top panel, above it over a bottom panel, beside it on a side
// panel), at the pointer when the icon's place is unknown, always inside the area windows may
// cover, by whatever means the compositor offers (WindowPlacement). It is transient: once it has
// been active, losing activation hides it. Shown with activation it takes the focus, with the
// tray host's token where one came; shown without (a drag entering the icon), it does not take
// the keyboard focus from the application in front.
//
// As a window (the desktop has no system tray): an ordinary small window titled "Velmora". Its
// close button minimizes it, so that the application never runs unseen.
//
// The mode can change while the application runs (a tray that comes or goes). Its width is the
// content's implicit width and its height the content's implicit height (at most the available
// height); both follow the content.
class PopoverWindow : public QQuickWindow
{
    Q_OBJECT

public:
    enum class Mode { popover, window };

    // The distance between the anchor (or the pointer) and the popover.
    static constexpr int gap = 4;

    explicit PopoverWindow(Mode mode = Mode::popover);
    ~PopoverWindow() override;

    Mode mode() const { return m_mode; }
    // Hides the window and makes it a popover or a window; a mode it has already does nothing.
    void setMode(Mode mode);

    // The item shown, sized to its implicit size. The window takes ownership.
    void setContent(QQuickItem *content);
    QQuickItem *content() const { return m_content; }

    // Shows the popover for an anchor (the icon's rectangle or a point of it in global
    // device-independent coordinates; null: at the pointer), activated or not, with the tray host's
    // activation token (or none). A popover already shown stays where it is (activated if asked).
    // In window mode the window is shown normal and brought forward.
    void present(const QRect &anchor, bool activate, const QString &activationToken = {});
    // Hides it.
    void dismiss();
    bool isShown() const { return isVisible(); }
    // Whether it was hidden by losing activation a moment ago: a click on the tray icon takes the
    // activation first, and must then not open it again.
    bool wasJustDismissed() const;

    // Where a popover of `size` goes for `anchor` on a screen with `available` geometry; `pointer`
    // stands in for a null anchor. Below an anchor that lies above the available area (a top panel)
    // or inside it, above one below it (a bottom panel), to the right of one left of it and to the
    // left of one right of it (side panels); centred on the anchor along the panel; then moved
    // inside the available area. It never covers the anchor: a popover taller than the room on its
    // side is cut to that room.
    static QRect placement(
        const QRect &anchor, const QSize &size, const QRect &available, const QPoint &pointer);

signals:
    void modeChanged();

protected:
    bool event(QEvent *event) override;

private:
    void applyFlags();
    void updateSize();
    void resizeTo(const QSize &size);
    QRect targetGeometry();
    void frameShown();
    void markWindowForTray();

    Mode m_mode;
    QPointer<QQuickItem> m_content;
    QRect m_anchor;
    QSize m_contentSize {1, 1};
    QPoint m_pointer;
    // Where the popover was put last (Wayland windows do not know their position).
    QPoint m_placedAt;
    QString m_activationToken;
    bool m_hasBeenActive = false;
    bool m_awaitsMapping = false;
    bool m_activatesWhenMapped = false;
    QElapsedTimer m_dismissedByDeactivation;
};

} // namespace velmora::desktop
