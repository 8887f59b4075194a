#include "app/WindowManager.h"

#include "platform/desktop/ApplicationActivation.h"
#include "platform/desktop/UpdateWindow.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <memory>

namespace velmora {

WindowManager &WindowManager::shared()
{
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
    if (!engine) {
        desktop::UpdateWindow::setContentFactory(nullptr);
        return;
    }
    desktop::UpdateWindow::setContentFactory([this](desktop::UpdateWindow &window) -> QQuickItem * {
        QQuickItem *view = createView(QStringLiteral("UpdateView"),
            {{QStringLiteral("updateWindow"), QVariant::fromValue(static_cast<QObject *>(&window))}});
        if (view)
            emit windowCreated(&window);
        return view;
    });
}

void WindowManager::closeWindows()
{
    delete m_settingsWindow;
    delete m_onboardingWindow;
    delete m_aboutWindow;
}

void WindowManager::showOnboarding()
{
    if (!m_onboardingWindow) {
        m_onboardingWindow = buildWindow({.view = QStringLiteral("OnboardingView"),
            .title = tr("Welcome to Velmora"),
            .size = onboardingSize,
            .minimizable = false,
            .properties = {{QStringLiteral("pageCount"), 3}}});
        if (!m_onboardingWindow)
            return;
        // The guide's last button ends it: the window closes (and is forgotten) like any other.
        QQuickItem *view = m_onboardingWindow->contentItem()->childItems().value(0);
        if (view && view->metaObject()->indexOfSignal("finished()") >= 0)
            connect(view, SIGNAL(finished()), m_onboardingWindow.data(), SLOT(close()));
        emit onboardingWindowChanged();
    }
    present(m_onboardingWindow);
}

void WindowManager::showSettings(std::optional<SettingsTab> tab)
{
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

QQuickItem *WindowManager::createView(const QString &name, const QVariantMap &properties)
{
    if (!m_engine)
        return nullptr;
    QQmlComponent component(m_engine);
    component.setData("import Velmora\n" + name.toUtf8() + " {}\n",
        // A local URL: the component is compiled at once, never loaded asynchronously.
        QUrl(QStringLiteral("qrc:/velmora/windows/%1.qml").arg(name)));
    // Qt 6.4 crashes creating from a component that failed to compile, so only a ready one is used.
    std::unique_ptr<QObject> object(component.isReady() ? component.createWithInitialProperties(properties) : nullptr);
    auto *view = qobject_cast<QQuickItem *>(object.get());
    if (!view) {
        // A broken view is a programming error; say which, the way the QML engine does.
        qWarning().noquote() << "Velmora:" << name << "could not be built:" << component.errorString();
        return nullptr;
    }
    object.release();
    return view;
}

QQuickWindow *WindowManager::buildWindow(const WindowSpec &spec)
{
    QQuickItem *view = createView(spec.view, spec.properties);
    if (!view)
        return nullptr;

    auto *window = new QQuickWindow;
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (spec.minimizable)
        flags |= Qt::WindowMinimizeButtonHint;
    window->setFlags(flags);
    window->setTitle(spec.title);
    // Not resizable: the window manager is told the one size it may have.
    window->setMinimumSize(spec.size);
    window->setMaximumSize(spec.size);
    window->resize(spec.size);
    window->setColor(QGuiApplication::palette().color(QPalette::Active, QPalette::Window));
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        window->setPosition(available.center() - QPoint(spec.size.width() / 2, spec.size.height() / 2));
    }

    view->setParent(window);
    view->setParentItem(window->contentItem());
    view->setSize(spec.size);
    connect(window->contentItem(), &QQuickItem::widthChanged, view,
        [view, window] { view->setWidth(window->contentItem()->width()); });
    connect(window->contentItem(), &QQuickItem::heightChanged, view,
        [view, window] { view->setHeight(window->contentItem()->height()); });

    // Forgotten before it goes: the next request builds a fresh window and view tree.
    window->installEventFilter(this);
    // Some window managers (openbox) offer to minimize whatever the window's hints say; a window
    // that cannot be minimized comes straight back.
    if (!spec.minimizable) {
        connect(window, &QWindow::windowStateChanged, window, [window](Qt::WindowState state) {
            if (state == Qt::WindowMinimized)
                QMetaObject::invokeMethod(window, &QWindow::showNormal, Qt::QueuedConnection);
        });
    }

    emit windowCreated(window);
    return window;
}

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
    return QObject::eventFilter(watched, event);
}

void WindowManager::forget(QQuickWindow *window)
{
    if (window == m_settingsWindow) {
        m_settingsWindow = nullptr;
        emit settingsWindowChanged();
    } else if (window == m_onboardingWindow) {
        m_onboardingWindow = nullptr;
        emit onboardingWindowChanged();
    } else if (window == m_aboutWindow) {
        m_aboutWindow = nullptr;
    }
    window->deleteLater();
}

} // namespace velmora
