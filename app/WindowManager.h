#pragma once

#include "app/SettingsNavigation.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickView>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace velmora {

// The settings window and the first-run window. At most one of each exists; asking for one that is
// open brings it forward. A window that closes is forgotten and its view tree goes with it, so the
// next request builds both afresh; only the settings tab survives, in navigation().
//
// The windows are Qt Quick views of the Velmora QML module's files (SettingsView, OnboardingView,
// AboutView), built with the one engine the shell hands over with setEngine(); each view fills its
// window. Main thread only.
class WindowManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(velmora::SettingsNavigation *navigation READ navigation CONSTANT FINAL)

public:
    static constexpr QSize settingsSize {760, 560};
    static constexpr QSize onboardingSize {560, 520};
    static constexpr QSize aboutSize {340, 300};

    // The process-wide instance, created on first use. Owned by the QCoreApplication.
    static WindowManager &shared();

    explicit WindowManager(QObject *parent = nullptr);
    ~WindowManager() override;

    // The engine the views are built with, the update service's window's too. Set once by the
    // shell before the first window is asked for; without one, requests for windows do nothing.
    // The windows open with another engine close (at once: their views belong to it), so the shell
    // hands over null before its engine goes.
    void setEngine(QQmlEngine *engine);
    QQmlEngine *engine() const { return m_engine; }

    SettingsNavigation *navigation() { return &m_navigation; }

    // Opens the first-run window ("Welcome to Velmora", 560 x 520, closable, neither resizable nor
    // minimizable) or brings it forward, and activates the application. Its view's finished()
    // signal closes it.
    Q_INVOKABLE void showOnboarding();
    // Opens the settings window ("Velmora Settings", 760 x 560, closable and minimizable, not
    // resizable) or brings it forward, and activates the application. A given tab is selected
    // first; without one the window shows the tab it showed last.
    void showSettings(std::optional<SettingsTab> tab = std::nullopt);
    // The same for QML, with the tab's raw value ("folders", "general"); any other string selects
    // nothing.
    Q_INVOKABLE void showSettings(const QString &tab);
    // The "Settings…" menu item: the settings window on the tab it showed last.
    Q_INVOKABLE void openSettingsFromMenu() { showSettings(); }
    // The "About Velmora" menu item: opens the About window (brand tile, name, version and build,
    // licence, web site; closable only) or brings it forward.
    Q_INVOKABLE void showAbout();

    // The open windows; null when closed.
    QQuickWindow *settingsWindow() const { return m_settingsWindow; }
    QQuickWindow *onboardingWindow() const { return m_onboardingWindow; }
    QQuickWindow *aboutWindow() const { return m_aboutWindow; }

signals:
    // A window was built and is about to be shown for the first time (the shell adds its menu
    // shortcuts here).
    void windowCreated(QQuickWindow *window);
    void settingsWindowChanged();
    void onboardingWindowChanged();

private:
    struct WindowSpec
    {
        QString view;
        QString title;
        QSize size;
        bool minimizable = false;
        QVariantMap properties {};
    };

    bool eventFilter(QObject *watched, QEvent *event) override;
    // A window showing the view, sized to it; null (and a warning) when the view cannot be built.
    QQuickView *buildWindow(const WindowSpec &spec);
    // The update service's window's view (UpdateView) with the window as its updateWindow.
    QQuickItem *buildUpdateView(QQuickWindow &window);
    void closeWindows();
    void present(QQuickWindow *window);
    void forget(QQuickWindow *window);

    SettingsNavigation m_navigation;
    QPointer<QQmlEngine> m_engine;
    QPointer<QQuickWindow> m_settingsWindow;
    QPointer<QQuickWindow> m_onboardingWindow;
    QPointer<QQuickWindow> m_aboutWindow;
};

} // namespace velmora
