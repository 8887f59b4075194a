#include "app/Shell.h"

#include "app/AppActions.h"
#include "app/AppState.h"
#include "app/LaunchAtLogin.h"
#include "app/StatusItemController.h"
#include "app/UpdateController.h"
#include "app/ViewModule.h"
#include "app/WindowManager.h"
#include "platform/desktop/ApplicationIcon.h"
#include "platform/desktop/PopoverWindow.h"
#include "platform/desktop/TrayItem.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QWindow>

#include <memory>

namespace velmora {

Shell::Shell(QObject *parent)
    : QObject(parent)
    , m_engine(std::make_unique<QQmlEngine>())
{
    // The views' module is built into the application (its static plugin is imported by main).
    m_engine->addImportPath(ViewModule::importPath());
    connect(m_engine.get(), &QQmlEngine::quit, this, &Shell::quit);
    m_quitDeadline.setSingleShot(true);
    connect(&m_quitDeadline, &QTimer::timeout, this, &Shell::finishQuit);
}

Shell::~Shell()
{
    // The views go before the engine that built them.
    m_statusItem.reset();
    m_popover.reset();
    m_tray.reset();
    WindowManager::shared().setEngine(nullptr);
}

void Shell::launch()
{
    WindowManager &windows = WindowManager::shared();
    windows.setEngine(m_engine.get());
    QGuiApplication::setWindowIcon(desktop::ApplicationIcon::icon());

    // 1. The menu items: the tray's context menu and the shortcuts of every window.
    m_actions = std::make_unique<AppActions>(UpdateController::shared(), windows);
    connect(m_actions.get(), &AppActions::quitRequested, this, &Shell::quit);
    connect(&windows, &WindowManager::windowCreated, m_actions.get(),
        [this](QQuickWindow *window) { m_actions->installShortcuts(window); });

    // 2. The application state loads its stores and starts watching; 3. the update service, whose
    // first automatic check waits until the first-run guide is finished; and the autostart entry,
    // when enabled, starts this very executable from now on.
    AppState::shared().start();
    UpdateController::shared().waitForOnboarding(AppState::shared());
    UpdateController::shared().start();
    LaunchAtLogin::refresh();

    // 4. The tray icon and its popover.
    createStatusItem();

    // 5. The first-run guide until onboarding is complete.
    if (!AppState::shared().config().hasCompletedOnboarding)
        windows.showOnboarding();
}

void Shell::createStatusItem()
{
    using desktop::PopoverWindow;
    m_trayChoice = desktop::TrayItemLoader::choose();
    m_tray = desktop::TrayItemLoader::create(m_trayChoice);
    const bool hasTray = m_tray != nullptr;
    m_popover = std::make_unique<PopoverWindow>(hasTray ? PopoverWindow::Mode::popover : PopoverWindow::Mode::window);

    QQmlComponent component(m_engine.get(), ViewModule::url(QStringLiteral("PopoverView")));
    // Qt 6.4 crashes creating from a component that failed to compile, so only a ready one is used.
    std::unique_ptr<QObject> object(component.isReady()
            ? component.createWithInitialProperties({{QStringLiteral("isFloating"), hasTray}})
            : nullptr);
    if (auto *view = qobject_cast<QQuickItem *>(object.get())) {
        object.release();
        m_popover->setContent(view);
    } else {
        qWarning().noquote() << "Velmora: PopoverView could not be built:" << component.errorString();
    }
    m_actions->installShortcuts(m_popover.get(), !hasTray);
    // Its native window exists from the start, so the first click shows it without delay.
    m_popover->create();

    m_statusItem = std::make_unique<StatusItemController>(
        AppState::shared(), UpdateController::shared(), m_tray.get(), *m_popover);
    if (hasTray) {
        m_tray->setMenu(m_actions->trayMenu());
        m_tray->show();
        return;
    }
    // No tray: Velmora never runs unseen.
    AppState::shared().postNotice(
        Notice::info(tr("No system tray was found, so Velmora runs in this window. Closing it minimizes it.")));
    m_popover->present({}, true);
}

void Shell::reopen()
{
    if (m_isQuitting)
        return;
    if (m_popover && m_popover->mode() == desktop::PopoverWindow::Mode::window)
        m_popover->present({}, true);
    WindowManager::shared().showSettings();
}

void Shell::quit()
{
    if (m_isQuitting)
        return;
    m_isQuitting = true;
    // The user sees the application go at once; what is underway finishes behind the scenes.
    for (QWindow *window : QGuiApplication::topLevelWindows())
        window->hide();
    m_quitDeadline.start(quitTimeout);
    // A watcher, not a continuation: should the deadline end the application first, the watcher
    // goes with the shell and nothing runs on a shell that is gone.
    connect(&m_quitWatcher, &QFutureWatcher<void>::finished, this, &Shell::finishQuit);
    m_quitWatcher.setFuture(AppState::shared().prepareToQuit());
}

void Shell::finishQuit()
{
    if (m_hasQuit)
        return;
    m_hasQuit = true;
    m_quitDeadline.stop();
    emit quitFinished();
    QCoreApplication::exit(0);
}

} // namespace velmora
