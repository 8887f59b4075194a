#include "app/AppActions.h"

#include "app/UpdateController.h"
#include "app/WindowManager.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>
#include <QWindow>

namespace velmora {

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
    connect(&m_updates, &UpdateController::canCheckChanged, m_checkForUpdates,
        [this] { m_checkForUpdates->setEnabled(m_updates.canCheck()); });
    m_trayMenu->addSeparator();
    m_about = m_trayMenu->addAction(tr("About Velmora"), &m_windows, &WindowManager::showAbout);
    m_trayMenu->addSeparator();
    m_quit = m_trayMenu->addAction(tr("Quit Velmora"), this, &AppActions::quitRequested);
    m_quit->setShortcut(QKeySequence(tr("Ctrl+Q")));
}

AppActions::~AppActions()
{
    delete m_trayMenu;
}

void AppActions::installShortcuts(QWindow *window, bool canClose)
{
    const auto add = [window](const QKeySequence &keys, auto &&action) {
        auto *shortcut = new QShortcut(keys, window);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, window, std::forward<decltype(action)>(action));
    };
    add(QKeySequence(tr("Ctrl+,")), [this] { m_windows.openSettingsFromMenu(); });
    add(QKeySequence(tr("Ctrl+Q")), [this] { emit quitRequested(); });
    if (!canClose)
        return;
    add(QKeySequence(tr("Ctrl+W")), [window] { window->close(); });
    add(QKeySequence(tr("Ctrl+M")), [window] {
        if (window->flags().testFlag(Qt::WindowMinimizeButtonHint))
            window->showMinimized();
    });
}

} // namespace velmora
