#include "app/AppActions.h"

#include "app/UpdateController.h"
#include "app/WindowManager.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QKeyEvent>
#include <QWindow>

namespace velmora {

namespace {

const char *const kCanCloseProperty = "_velmora_canClose";

} // namespace

AppActions::AppActions(UpdateController &updates, WindowManager &windows, QObject *parent)
    : QObject(parent)
    , m_updates(updates)
    , m_windows(windows)
    , m_trayMenu(new QMenu)
{
    m_settings = m_trayMenu->addAction(tr("Settings…"), &m_windows, &WindowManager::openSettingsFromMenu);
    m_settings->setShortcut(QKeySequence(tr("Ctrl+,")));
    m_checkForUpdates
        = m_trayMenu->addAction(tr("Check for Updates…"), &m_updates, &UpdateController::checkForUpdates);
    m_checkForUpdates->setEnabled(m_updates.canCheck());
    // A build without an update feed never checks: no item for it.
    m_checkForUpdates->setVisible(m_updates.hasFeed());
    connect(&m_updates, &UpdateController::canCheckChanged, m_checkForUpdates,
        [this] { m_checkForUpdates->setEnabled(m_updates.canCheck()); });
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(tr("About Velmora"), &m_windows, &WindowManager::showAbout);
    m_trayMenu->addSeparator();
    m_quit = m_trayMenu->addAction(tr("Quit Velmora"), this, &AppActions::quitRequested);
    m_quit->setShortcut(QKeySequence(tr("Ctrl+Q")));
}

AppActions::~AppActions()
{
    delete m_trayMenu;
}

// QShortcut cannot serve here: in a QApplication it only ever matches inside widget windows, and
// every window is a Qt Quick one. The keys are taken from the window's key presses instead; the
// text fields' editing keys (Ctrl+Z, Ctrl+Shift+Z, Ctrl+X, Ctrl+C, Ctrl+V, Ctrl+A) are none of them.
void AppActions::installShortcuts(QWindow *window, bool canClose)
{
    window->setProperty(kCanCloseProperty, canClose);
    window->installEventFilter(this);
}

bool AppActions::eventFilter(QObject *watched, QEvent *event)
{
    auto *window = qobject_cast<QWindow *>(watched);
    if (!window || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const QKeySequence keys(static_cast<QKeyEvent *>(event)->keyCombination());
    const bool canClose = window->property(kCanCloseProperty).toBool();
    if (keys == m_settings->shortcut()) {
        m_windows.openSettingsFromMenu();
    } else if (keys == m_quit->shortcut()) {
        emit quitRequested();
    } else if (canClose && keys == QKeySequence(tr("Ctrl+W"))) {
        window->close();
    } else if (canClose && keys == QKeySequence(tr("Ctrl+M"))) {
        if (window->flags().testFlag(Qt::WindowMinimizeButtonHint))
            window->showMinimized();
    } else {
        return QObject::eventFilter(watched, event);
    }
    return true;
}

} // namespace velmora
