#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QWindow;

namespace velmora {

class UpdateController;
class WindowManager;

// The main menu's items, defined once. Linux desktops give an application no menu of its own at
// the top of the screen, so they live as:
//   - the tray icon's context menu: "Settings…", "Check for Updates…" (enabled while a check can
//     start; left out where there is no update feed), "About Velmora", "Quit Velmora";
//   - window shortcuts in every window: Ctrl+, (settings), Ctrl+Q (quit), Ctrl+W (close) and
//     Ctrl+M (minimize, where the window can be minimized). Undo, Redo (Ctrl+Shift+Z), Cut, Copy,
//     Paste and Select All are the text fields' own.
// Quitting is asked for with quitRequested(); the shell does the rest. Main thread only.
class AppActions : public QObject
{
    Q_OBJECT

public:
    AppActions(UpdateController &updates, WindowManager &windows, QObject *parent = nullptr);
    ~AppActions() override;

    // The tray icon's context menu (owned here).
    QMenu *trayMenu() const { return m_trayMenu; }
    QAction *checkForUpdatesAction() const { return m_checkForUpdates; }

    // Adds the window shortcuts to `window`; `canClose` adds Ctrl+W (and Ctrl+M where the window can
    // be minimized).
    void installShortcuts(QWindow *window, bool canClose = true);

signals:
    void quitRequested();

private:
    bool eventFilter(QObject *watched, QEvent *event) override;

    UpdateController &m_updates;
    WindowManager &m_windows;
    QMenu *m_trayMenu = nullptr;
    QAction *m_settings = nullptr;
    QAction *m_checkForUpdates = nullptr;
    QAction *m_quit = nullptr;
};

} // namespace velmora
