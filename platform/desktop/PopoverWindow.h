#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>

#include <QQuickItem>

namespace velmora::desktop {

// The window the popover's content lives in.
//
// As a popover: a frameless, always-on-top tool window with no taskbar or pager entry, placed
// under the tray icon (above it on a bottom panel, beside it on a side panel), at the pointer when
// the icon's place is unknown, always inside the screen's available area. It is transient: once it
// has been active, losing activation hides it. Shown without activation (a drag entering the
// icon), it does not take the keyboard focus from the application in front. On Wayland, where
// clients cannot place their windows, it goes wherever the compositor puts it.
//
// As a window (the desktop has no system tray): an ordinary small window titled "Velmora". Its
// close button minimizes it, so that the application never runs unseen.
//
// Its width is the content's implicit width and its height the content's implicit height (at most
// the available height); both follow the content.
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

    // The item shown, sized to its implicit size. The window takes ownership.
    void setContent(QQuickItem *content);
    QQuickItem *content() const { return m_content; }

    // Shows the popover for an anchor (the icon's rectangle in global device-independent
    // coordinates; null: at the pointer), activated or not. A popover already shown stays where it
    // is (activated if asked). In window mode the window is shown normal and brought forward.
    void present(const QRect &anchor, bool activate);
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

protected:
    bool event(QEvent *event) override;

private:
    void updateSize();
    void resizeTo(const QSize &size);
    void place();
    void markWindowForTray();

    const Mode m_mode;
    QPointer<QQuickItem> m_content;
    QRect m_anchor;
    QSize m_contentSize {1, 1};
    QPoint m_pointer;
    bool m_hasBeenActive = false;
    QElapsedTimer m_dismissedByDeactivation;
};

} // namespace velmora::desktop
