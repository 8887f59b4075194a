#pragma once

#include "platform/desktop/TrayItemLoader.h"

#include <QFutureWatcher>
#include <QObject>
#include <QTimer>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

class QQmlEngine;

namespace velmora {

class AppActions;
class StatusItemController;

namespace desktop {
class PopoverWindow;
class TrayHostWatcher;
class TrayItem;
} // namespace desktop

// The application shell: the launch sequence, reopening, and the way out.
//
// launch(), in this order: the menu items and window shortcuts (AppActions); the application state
// starts (its stores load, its pipeline watches); the update service starts; an enabled autostart
// entry that names another executable is pointed at this one (LaunchAtLogin::refresh); the tray
// icon goes into whichever tray the desktop offers, with the popover (PopoverView of the Velmora QML
// module) built once; and the first-run window opens until onboarding is complete. Without a tray the
// popover's content is an ordinary window, shown at launch and on reopen, and the notice says that
// no system tray was found. The update service's automatic checks wait until onboarding is
// complete (UpdateController::waitForOnboarding).
//
// The tray's menu opens with "Open Velmora", then AppActions' items.
//
// Trays come and go: a tray that appears later (a panel that starts after Velmora, at login) takes
// the icon, the window hands over to the popover and the notice goes; a tray that goes away and is
// not back within trayGrace (a panel restart is) gives the window back, so Velmora is always
// reachable.
//
// One QQmlEngine serves the popover and every window; its quit() (Qt.quit() in QML) quits.
// Main thread only; one instance.
class Shell : public QObject
{
    Q_OBJECT

public:
    // How long quitting waits for the file being processed to be placed and recorded.
    static constexpr std::chrono::seconds quitTimeout {10};
    // How long a tray may be gone before the window comes back.
    static constexpr std::chrono::seconds trayGrace {5};

    explicit Shell(QObject *parent = nullptr);
    ~Shell() override;

    void launch();
    // Another start of the application: the settings window (with no tab given), and the popover's
    // window where there is no tray, brought forward with the starter's activation token.
    void reopen(const QString &activationToken = {});
    // Files opened with Velmora (another start with file arguments, "Open With"): they go to Quick
    // Drop as a drop on the icon does, and the popover shows the progress without taking the focus
    // (the window of a desktop without a tray comes forward).
    void open(const QList<QUrl> &files, const QString &activationToken = {});
    // Quits as "Quit Velmora" does: the windows go, watching stops, the file being processed is
    // finished, placed and recorded, then the event loop ends with 0 (after quitTimeout at the
    // latest). Later calls do nothing.
    void quit();
    bool isQuitting() const { return m_isQuitting; }

    QQmlEngine &engine() const { return *m_engine; }
    AppActions *actions() const { return m_actions.get(); }
    desktop::PopoverWindow *popover() const { return m_popover.get(); }
    StatusItemController *statusItem() const { return m_statusItem.get(); }

signals:
    // The application state has recorded everything (or the wait timed out); the event loop is
    // told to end.
    void quitFinished();

private:
    void createStatusItem();
    void addOpenToTrayMenu();
    void popoverModeChanged();
    void adoptTray();
    void showWithoutTray();
    static QString noTrayNotice();
    void finishQuit();

    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<AppActions> m_actions;
    desktop::TrayItemLoader::Choice m_trayChoice = desktop::TrayItemLoader::Choice::none;
    std::unique_ptr<desktop::TrayItem> m_tray;
    std::unique_ptr<desktop::PopoverWindow> m_popover;
    std::unique_ptr<StatusItemController> m_statusItem;
    std::unique_ptr<desktop::TrayHostWatcher> m_trayHosts;
    QTimer m_trayGrace;
    QTimer m_quitDeadline;
    QFutureWatcher<void> m_quitWatcher;
    bool m_isQuitting = false;
    bool m_hasQuit = false;
};

} // namespace velmora
