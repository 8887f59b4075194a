#include "app/Shell.h"

#include "app/AppActions.h"
#include "app/AppState.h"
#include "app/LaunchAtLogin.h"
#include "app/StatusItemController.h"
#include "app/UpdateController.h"
#include "app/ViewModule.h"
#include "app/WindowManager.h"
#include "platform/desktop/ApplicationActivation.h"
#include "platform/desktop/ApplicationIcon.h"
#include "platform/desktop/NullTrayItem.h"
#include "platform/desktop/PopoverWindow.h"
#include "platform/desktop/TrayHostWatcher.h"
#include "platform/desktop/TrayItem.h"

#include <QCoreApplication>
#include <QDebug>
#include <QAction>
#include <QGuiApplication>
#include <QMenu>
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
    m_trayHosts.reset();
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
    m_popover = std::make_unique<PopoverWindow>(PopoverWindow::Mode::popover);
    QQmlComponent component(m_engine.get(), ViewModule::url(QStringLiteral("PopoverView")));
    // Qt 6.4 crashes creating from a component that failed to compile, so only a ready one is used.
    std::unique_ptr<QObject> object(component.isReady() ? component.create() : nullptr);
    if (auto *view = qobject_cast<QQuickItem *>(object.get())) {
        object.release();
        m_popover->setContent(view);
    } else {
        qWarning().noquote() << "Velmora: PopoverView could not be built:" << component.errorString();
    }
    connect(m_popover.get(), &PopoverWindow::modeChanged, this, &Shell::popoverModeChanged);
    popoverModeChanged();

    m_tray = std::make_unique<desktop::NullTrayItem>();
    m_statusItem = std::make_unique<StatusItemController>(
        AppState::shared(), UpdateController::shared(), *m_tray, *m_popover);
    addOpenToTrayMenu();

    // Trays that come later, go, or come back.
    m_trayGrace.setSingleShot(true);
    m_trayGrace.setInterval(trayGrace);
    connect(&m_trayGrace, &QTimer::timeout, this, [this] {
        if (desktop::TrayItemLoader::choose() == desktop::TrayItemLoader::Choice::none)
            showWithoutTray();
    });
    m_trayHosts = std::make_unique<desktop::TrayHostWatcher>();
    connect(m_trayHosts.get(), &desktop::TrayHostWatcher::changed, this, &Shell::adoptTray);
    adoptTray();
    // Its native window exists from the start, so the first click shows it without delay.
    m_popover->create();
    if (m_trayChoice == desktop::TrayItemLoader::Choice::none)
        showWithoutTray();
}

// The popover from the tray's menu, first: GNOME's AppIndicator extension opens the menu on a
// single click and hands the item only a double click, so that is the way most of its users find.
void Shell::addOpenToTrayMenu()
{
    QMenu *menu = m_actions->trayMenu();
    auto *open = new QAction(tr("Open Velmora"), menu);
    connect(open, &QAction::triggered, this, [this] {
        if (m_popover->mode() == desktop::PopoverWindow::Mode::window)
            m_popover->present({}, true);
        else
            m_statusItem->showPopover(true);
    });
    QAction *first = menu->actions().value(0);
    menu->insertAction(first, open);
    menu->insertSeparator(first);
}

// The popover's view frames itself only where it floats over other windows; window shortcuts
// close and minimize only the window.
void Shell::popoverModeChanged()
{
    const bool isFloating = m_popover->mode() == desktop::PopoverWindow::Mode::popover;
    if (QQuickItem *view = m_popover->content())
        view->setProperty("isFloating", isFloating);
    m_actions->installShortcuts(m_popover.get(), !isFloating);
}

void Shell::adoptTray()
{
    using desktop::TrayItemLoader::Choice;
    const Choice choice = desktop::TrayItemLoader::choose();
    if (choice == Choice::none) {
        // A panel that restarts is back in a moment: the window comes only if it is not.
        if (m_popover->mode() == desktop::PopoverWindow::Mode::popover && m_trayChoice != Choice::none
            && !m_trayGrace.isActive())
            m_trayGrace.start();
        return;
    }
    m_trayGrace.stop();
    if (choice != m_trayChoice) {
        std::unique_ptr<desktop::TrayItem> tray = desktop::TrayItemLoader::create(choice);
        tray->setMenu(m_actions->trayMenu());
        m_statusItem->setTray(*tray);
        m_tray = std::move(tray);
        m_trayChoice = choice;
        m_tray->show();
    }
    if (m_popover->mode() == desktop::PopoverWindow::Mode::window) {
        m_popover->setMode(desktop::PopoverWindow::Mode::popover);
        if (AppState::shared().notice() && AppState::shared().notice()->text == noTrayNotice())
            AppState::shared().dismissNotice();
    }
}

void Shell::showWithoutTray()
{
    // No tray: Velmora never runs unseen.
    m_popover->setMode(desktop::PopoverWindow::Mode::window);
    AppState::shared().postNotice(Notice::info(noTrayNotice()));
    m_popover->present({}, true);
}

QString Shell::noTrayNotice()
{
    return tr("No system tray was found, so Velmora runs in this window. Closing it minimizes it.");
}

void Shell::reopen(const QString &activationToken)
{
    if (m_isQuitting)
        return;
    if (m_popover && m_popover->mode() == desktop::PopoverWindow::Mode::window)
        m_popover->present({}, true, activationToken);
    desktop::ApplicationActivation::offerToken(activationToken);
    WindowManager::shared().showSettings();
}

void Shell::open(const QList<QUrl> &files, const QString &activationToken)
{
    if (m_isQuitting)
        return;
    // As a drop on the icon: the popover shows the progress and the summary without taking the
    // focus from the file manager; the window of a desktop without a tray comes forward.
    AppState::shared().compressDropped(files);
    if (m_popover->mode() == desktop::PopoverWindow::Mode::window)
        m_popover->present({}, true, activationToken);
    else
        m_statusItem->showPopover(false);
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
