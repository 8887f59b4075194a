/*
 * Builds the application's windows from QML on request and keeps one each of settings, onboarding
 * and about. A show method reuses its window or has buildWindow() make it, then present() brings
 * it forward. Closing goes through eventFilter() to forget(), which clears the pointer, so the
 * next request starts afresh. setEngine() has to come first, since nothing can be built without an
 * engine; it also registers buildUpdateView(), which fills the update window.
 */
#include "app/WindowManager.h"

#include "app/ViewModule.h"
#include "platform/desktop/ApplicationActivation.h"
#include "platform/desktop/UpdateWindow.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QScreen>

#include <memory>

namespace velmora {

WindowManager &WindowManager::shared()
{
    // The QPointer turns null when the application deletes the manager, so a later call makes a
    // new one instead of using a dead one.
    static QPointer<WindowManager> instance;
    if (!instance)
        instance = new WindowManager(QCoreApplication::instance());
    return *instance;
}

WindowManager::WindowManager(QObject *parent) : QObject(parent) {}

WindowManager::~WindowManager()
{
    closeWindows();
}

void WindowManager::setEngine(QQmlEngine *engine)
{
    if (engine == m_engine)
        return;
    // The open windows' views belong to the engine they were built with.
    closeWindows();
    m_engine = engine;
    if (engine)
        desktop::UpdateWindow::setContentFactory([this](desktop::UpdateWindow &window) { return buildUpdateView(window); });
    else
        desktop::UpdateWindow::setContentFactory(nullptr);
}

void WindowManager::closeWindows()
{
    // Deleted directly: the deleteLater() in forget() would leave the views alive after
    // setEngine() has moved on to another engine.
    delete m_settingsWindow;
    delete m_onboardingWindow;
    delete m_aboutWindow;
}

QQuickItem *WindowManager::buildUpdateView(QQuickWindow &window)
{
    if (!m_engine)
        return nullptr;
    QQmlComponent component(m_engine, ViewModule::url(QStringLiteral("UpdateView")));
    // Qt 6.4 crashes creating from a component that failed to compile, so only a ready one is used.
    std::unique_ptr<QObject> object(component.isReady()
            ? component.createWithInitialProperties(
                {{QStringLiteral("updateWindow"), QVariant::fromValue(static_cast<QObject *>(&window))}})
            : nullptr);
    auto *view = qobject_cast<QQuickItem *>(object.get());
    if (!view) {
        qWarning().noquote() << "Velmora: UpdateView could not be built:" << component.errorString();
        return nullptr;
    }
    // Until here the unique_ptr deletes a root that is not a QQuickItem; from here the caller has
    // the view.
    object.release();
    emit windowCreated(&window);
    return view;
}

void WindowManager::showOnboarding()
{
    if (!m_onboardingWindow) {
        QQuickView *window = buildWindow({.view = QStringLiteral("OnboardingView"),
            .title = tr("Welcome to Velmora"),
            .size = onboardingSize,
            .minimizable = false,
            .properties = {{QStringLiteral("pageCount"), 3}}});
        if (!window)
            return;
        // The guide's last button ends it: the window closes (and is forgotten) like any other.
        QObject *view = window->rootObject();
        // QML declares the signal, so it is looked up by name at run time; a view without it is
        // still shown.
        if (view->metaObject()->indexOfSignal("finished()") >= 0)
            connect(view, SIGNAL(finished()), window, SLOT(close()));
        m_onboardingWindow = window;
        emit onboardingWindowChanged();
    }
    present(m_onboardingWindow);
}

void WindowManager::showSettings(std::optional<SettingsTab> tab)
{
    // Chosen before the view is built, so a new window can open on that tab; without one the
    // current tab stays.
    if (tab)
        m_navigation.setTab(*tab);
    if (!m_settingsWindow) {
        m_settingsWindow = buildWindow({.view = QStringLiteral("SettingsView"),
            .title = tr("Velmora Settings"),
            .size = settingsSize,
            .minimizable = true});
        if (!m_settingsWindow)
            return;
        emit settingsWindowChanged();
    }
    present(m_settingsWindow);
}

void WindowManager::showAbout()
{
    if (!m_aboutWindow) {
        m_aboutWindow = buildWindow({.view = QStringLiteral("AboutView"),
            .title = tr("About Velmora"),
            .size = aboutSize,
            .minimizable = false});
        if (!m_aboutWindow)
            return;
    }
    present(m_aboutWindow);
}

void WindowManager::showSettings(const QString &tab)
{
    if (const auto parsed = SettingsNavigation::tabFromRawValue(tab))
        showSettings(parsed);
}

QQuickView *WindowManager::buildWindow(const WindowSpec &spec)
{
    if (!m_engine)
        return nullptr;
    auto view = std::make_unique<QQuickView>(m_engine.data(), nullptr);
    // The view fills the window; the window has one size.
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    // Must precede setSource(), which creates the root object straight away with these properties.
    view->setInitialProperties(spec.properties);
    view->setSource(ViewModule::url(spec.view));
    if (view->status() != QQuickView::Ready || !view->rootObject()) {
        // A broken view is a programming error; say which, the way the QML engine does.
        QStringList errors;
        for (const QQmlError &error : view->errors())
            errors << error.toString();
        qWarning().noquote() << "Velmora:" << spec.view << "could not be built:" << errors.join(u'\n');
        return nullptr;
    }

    // CustomizeWindowHint drops the default title bar buttons, so only those named here appear and
    // there is no maximize button.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (spec.minimizable)
        flags |= Qt::WindowMinimizeButtonHint;
    view->setFlags(flags);
    view->setTitle(spec.title);
    // Not resizable: the window manager is told the one size it may have.
    view->setMinimumSize(spec.size);
    view->setMaximumSize(spec.size);
    view->resize(spec.size);
    view->setColor(QGuiApplication::palette().color(QPalette::Active, QPalette::Window));
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // A 1920 by 1080 area at 0,0 has its centre at 959,539, so a 600 by 400 window goes to
        // 659,339.
        view->setPosition(available.center() - QPoint(spec.size.width() / 2, spec.size.height() / 2));
    }

    // Forgotten before it goes: the next request builds a fresh window and view tree.
    view->installEventFilter(this);
    // Some window managers (openbox) offer to minimize whatever the window's hints say; a window
    // that cannot be minimized comes straight back.
    if (!spec.minimizable) {
        QQuickView *window = view.get();
        // Queued, so the window is shown again after the state change has been dealt with, and not
        // at all if it is deleted first.
        connect(window, &QWindow::windowStateChanged, window, [window](Qt::WindowState state) {
            if (state == Qt::WindowMinimized)
                QMetaObject::invokeMethod(window, &QWindow::showNormal, Qt::QueuedConnection);
        });
    }

    // Listeners get the window before it is shown and before the show method has stored it.
    emit windowCreated(view.get());
    return view.release();
}

// The window must not be null; the show methods return early when building fails.
void WindowManager::present(QQuickWindow *window)
{
    if (window->visibility() == QWindow::Minimized)
        window->showNormal();
    else
        window->show();
    window->raise();
    window->requestActivate();
    desktop::ApplicationActivation::activate();
}

bool WindowManager::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close) {
        if (auto *window = qobject_cast<QQuickWindow *>(watched))
            forget(window);
    }
    // The event is passed on, so the window still closes.
    return QObject::eventFilter(watched, event);
}

void WindowManager::forget(QQuickWindow *window)
{
    // The pointer is cleared before the signal goes out, so a listener that asks for the window
    // finds none.
    if (window == m_settingsWindow) {
        m_settingsWindow = nullptr;
        emit settingsWindowChanged();
    } else if (window == m_onboardingWindow) {
        m_onboardingWindow = nullptr;
        emit onboardingWindowChanged();
    } else if (window == m_aboutWindow) {
        m_aboutWindow = nullptr;
    }
    // The window is still handling its Close event, so deletion waits for the event loop.
    window->deleteLater();
}

} // namespace velmora
