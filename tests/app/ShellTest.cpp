// The shell's parts on Qt's offscreen platform: the tray icon's states and drawing, the popover's
// placement and its toggling and drops, the windows and their shortcuts, and a second start that
// reopens the first.
#include "app/AppActions.h"
#include "app/AppState.h"
#include "app/DataFolderLock.h"
#include "app/SingleInstance.h"
#include "app/StatusItemController.h"
#include "app/UpdateController.h"
#include "app/WindowManager.h"
#include "platform/desktop/LaunchAtLogin.h"
#include "platform/desktop/PopoverWindow.h"
#include "platform/desktop/TrayItem.h"
#include "platform/desktop/UpdateWindow.h"
#include "platform/desktop/WindowPlacement.h"
#include "platform/fs/PathNames.h"

#include "platform/desktop/LoopbackHttpServer.h"
#include "platform/desktop/RecordingURLHandler.h"
#include "platform/desktop/UpdateTestSupport.h"

#include <QQuickWindow>
#include <QWindow>
#include <QtGui/qtestsupport_gui.h>

#include "app/AppStateTestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using namespace velmora::test;
using desktop::PopoverWindow;
using desktop::UpdateService;

namespace {

// A tray of the test's own: it records what the controller sets and sits where the test says.
class FakeTrayItem : public desktop::TrayItem
{
public:
    void setIcon(const QIcon &value, const QString &name) override
    {
        icon = value;
        iconName = name;
    }
    void setToolTip(const QString &text) override { toolTip = text; }
    void setAccessibleDescription(const QString &text) override { description = text; }
    void setMenu(QMenu *) override { }
    void show() override { }
    QRect geometry() const override { return rect; }
    bool acceptsDrops() const override { return true; }
    QColor panelTextColor() const override { return color; }

    QIcon icon;
    QString iconName;
    QString toolTip;
    QString description;
    QRect rect {1000, 0, 24, 24};
    QColor color {Qt::white};
};

// The largest alpha in an image (0 to 255).
int maximumAlpha(const QImage &image)
{
    int alpha = 0;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x)
            alpha = std::max(alpha, qAlpha(argb.pixel(x, y)));
    }
    return alpha;
}

class ShellTest : public AppStateTest
{
protected:
    void TearDown() override
    {
        closeAllWindows();
        AppStateTest::TearDown();
    }

    UpdateService::Options updateOptions()
    {
        UpdateService::Options options;
        options.currentVersion = QStringLiteral("0.1.0");
        options.settingsPath = qs(m_root / "update-service.conf");
        options.testFeedURL = m_feed.url();
        options.timeout = std::chrono::milliseconds(400);
        options.isInImmediateFocus = [] { return false; };
        return options;
    }

    // Starts the update controller against a feed that offers 1.2.0 and waits until it is pending.
    void makeUpdatePending(UpdateController &updates)
    {
        m_feed.setResponse({200, updateFeed("1.2.0")});
        QSignalSpy pending(&updates, &UpdateController::pendingVersionChanged);
        updates.start();
        ASSERT_TRUE(pending.wait(5000));
        ASSERT_EQ(updates.pendingVersion(), "1.2.0");
    }

    LoopbackHttpServer m_feed;
};

TEST_F(ShellTest, TheIconShowsPauseAndAPendingUpdate)
{
    auto state = makeState();
    UpdateController updates(updateOptions());
    FakeTrayItem tray;
    PopoverWindow popover;
    StatusItemController controller(*state, updates, tray, popover);

    EXPECT_EQ(controller.symbolName(), "rectangle.compress.vertical");
    EXPECT_FALSE(controller.isDimmed());
    EXPECT_EQ(tray.description, "Velmora");
    // The theme's symbolic icon stands for the plain state only.
    EXPECT_EQ(tray.iconName, "app.velmora.Velmora-symbolic");
    EXPECT_EQ(tray.toolTip, "");
    EXPECT_EQ(maximumAlpha(tray.icon.pixmap(QSize(22, 22), 1.0).toImage()), 255);

    // A burst of changes redraws once, on the next turn of the event loop.
    const int refreshes = controller.refreshCount();
    state->pause(std::nullopt);
    state->resume();
    state->pause(std::nullopt);
    EXPECT_EQ(controller.refreshCount(), refreshes);
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.refreshCount(), refreshes + 1);
    EXPECT_EQ(controller.symbolName(), "pause.rectangle");
    EXPECT_TRUE(controller.isDimmed());
    EXPECT_EQ(tray.description, "Velmora, paused");
    EXPECT_EQ(tray.toolTip, "");
    EXPECT_EQ(tray.iconName, "");
    // Dimmed: trays have no disabled look, so the icon itself is drawn at lower opacity.
    EXPECT_NEAR(maximumAlpha(tray.icon.pixmap(QSize(22, 22), 1.0).toImage()),
        qRound(255 * StatusItemController::dimmedOpacity), 2);

    // An update found while paused: the paused symbol with the dot.
    makeUpdatePending(updates);
    ASSERT_TRUE(waitUntil([&] { return controller.hasDot(); }));
    EXPECT_EQ(controller.symbolName(), "pause.rectangle");
    EXPECT_EQ(tray.description, "Velmora, paused, update available");
    EXPECT_EQ(tray.toolTip, "Velmora: an update is available");

    // Resuming restores the watching symbol, undimmed, and keeps the dot.
    state->resume();
    ASSERT_TRUE(waitUntil([&] { return !controller.isDimmed(); }));
    EXPECT_EQ(controller.symbolName(), "rectangle.compress.vertical");
    EXPECT_EQ(tray.description, "Velmora, update available");
    EXPECT_EQ(tray.iconName, "") << "the update dot is drawn in the pixmaps only";

    // The icon follows the panel's colour.
    const auto opaqueColor = [&] {
        const QImage image = tray.icon.pixmap(QSize(22, 22), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) == 255)
                    return QColor(image.pixel(x, y));
            }
        }
        return QColor();
    };
    EXPECT_EQ(opaqueColor(), QColor(Qt::white));
    tray.color = QColor(0x1e, 0x1e, 0x1e);
    emit tray.panelTextColorChanged();
    ASSERT_TRUE(waitUntil([&] { return opaqueColor() == tray.color; }));
}

TEST_F(ShellTest, TheDotIsLaidOutOnTheCanvasAtEveryDensity)
{
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        // A symbol that covers its whole 16 x 16 square, so the cleared ring shows.
        QImage symbol(QSize(16, 16) * ratio, QImage::Format_ARGB32_Premultiplied);
        symbol.setDevicePixelRatio(ratio);
        symbol.fill(Qt::black);
        const QImage dotted = StatusItemController::withDot(symbol, Qt::black);
        ASSERT_EQ(dotted.size(), QSize(20, 18) * ratio);
        EXPECT_EQ(dotted.devicePixelRatio(), ratio);
        const auto alphaAt = [&](qreal x, qreal y) {
            return qAlpha(dotted.pixel(int(x * ratio), int(y * ratio)));
        };
        EXPECT_EQ(alphaAt(17, 3), 255) << "the dot's centre";
        EXPECT_EQ(alphaAt(13.2, 3), 0) << "the ring between dot and symbol";
        EXPECT_EQ(alphaAt(17, 7.2), 0) << "the ring below the dot";
        EXPECT_EQ(alphaAt(5, 10), 255) << "the symbol, drawn at the bottom left";
        EXPECT_EQ(alphaAt(1, 1), 0) << "the room above the symbol";
        EXPECT_EQ(alphaAt(18, 12), 0) << "the room right of the symbol";
    }
    // In the tray's icon the dot fits the slot: a 22 slot holds an 18 symbol and the dot.
    const QIcon icon = StatusItemController::renderIcon("rectangle.compress.vertical", false, true, Qt::black);
    const QImage slot = icon.pixmap(QSize(22, 22), 2.0).toImage();
    EXPECT_EQ(slot.size(), QSize(44, 44));
    EXPECT_EQ(qAlpha(slot.pixel(2 * 19, 2 * 4)), 255) << "the dot in the top right of the slot";
}

TEST_F(ShellTest, ThePopoverIsPlacedAtTheIconOnEveryPanelAndInsideTheScreen)
{
    const QRect screen(0, 0, 1280, 800);
    const QSize size(348, 500);
    const struct
    {
        const char *panel;
        QRect available;
        QRect anchor;
        QPoint pointer;
        QPoint expected;
    } cases[] = {
        {"top, icon in the middle", {0, 24, 1280, 776}, {600, 0, 24, 24}, {}, {438, 28}},
        {"top, icon at the right corner", {0, 24, 1280, 776}, {1256, 0, 24, 24}, {}, {932, 28}},
        {"bottom, icon at the left corner", {0, 0, 1280, 776}, {0, 776, 24, 24}, {}, {0, 272}},
        {"left", {32, 0, 1248, 800}, {4, 700, 24, 24}, {}, {36, 300}},
        {"right", {0, 0, 1248, 800}, {1252, 100, 24, 24}, {}, {1248 - 4 - 348, 100}},
        {"no struts, icon at the top", screen, {900, 0, 24, 24}, {}, {738, 28}},
        {"no struts, icon at the bottom", screen, {900, 776, 24, 24}, {}, {738, 272}},
        // The gap is kept from the panel's edge, not from a point inside the panel.
        {"unknown, pointer at the top right", {0, 32, 1280, 768}, {}, {1270, 10}, {932, 36}},
        {"unknown, pointer at the bottom", {0, 0, 1280, 768}, {}, {640, 790}, {466, 264}},
        {"a clicked point in a top bar", {0, 32, 1600, 968}, {1530, 16, 1, 1}, {}, {1252, 36}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.panel);
        const QRect placed = PopoverWindow::placement(c.anchor, size, c.available, c.pointer);
        EXPECT_EQ(placed.topLeft(), c.expected);
        EXPECT_EQ(placed.size(), size);
        EXPECT_TRUE(c.available.contains(placed));
    }
    // Taller than the room below the icon: cut to that room, never over the icon.
    const QRect tall = PopoverWindow::placement({600, 0, 24, 24}, {348, 2000}, {0, 24, 1280, 776}, {});
    EXPECT_EQ(tall, QRect(438, 28, 348, 772));
    const QRect tallAbove = PopoverWindow::placement({600, 776, 24, 24}, {348, 2000}, {0, 0, 1280, 776}, {});
    EXPECT_EQ(tallAbove, QRect(438, 0, 348, 772));
}

// Wayland tells a client nothing of panels: where the tray host gives only the clicked point, the
// panel is taken to lie along the nearest edge, twice as thick as the point's distance from it.
TEST_F(ShellTest, AClickedPointOnWaylandStandsForItsPanel)
{
    const QRect screen(0, 0, 1600, 1000);
    const struct
    {
        const char *panel;
        QPoint point;
        QRect anchor;
        QRect available;
        QPoint popover;
    } cases[] = {
        // Plasma's default bottom panel is 44 high; its tray icons sit in its middle.
        {"bottom", {1384, 977}, {1384, 955, 1, 45}, {0, 0, 1600, 955}, {1384 - 174, 955 - 4 - 500}},
        {"top", {1530, 16}, {1530, 0, 1, 33}, {0, 33, 1600, 967}, {1252, 37}},
        {"left", {20, 500}, {0, 500, 41, 1}, {41, 0, 1559, 1000}, {45, 500}},
        {"right", {1590, 300}, {1581, 300, 19, 1}, {0, 0, 1581, 1000}, {1581 - 4 - 348, 300}},
        {"none: far from every edge", {800, 500}, {800, 500, 1, 1}, screen, {626, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.panel);
        const desktop::WindowPlacement::Area area = desktop::WindowPlacement::panelAround(c.point, screen, screen);
        EXPECT_EQ(area.anchor, c.anchor);
        EXPECT_EQ(area.available, c.available);
        EXPECT_TRUE(area.anchor.contains(c.point)) << "the panel holds the click";
        EXPECT_EQ(PopoverWindow::placement(area.anchor, {348, 500}, area.available, {}).topLeft(), c.popover);
    }
    // Struts already known (X11) are kept where they reach farther.
    const auto known = desktop::WindowPlacement::panelAround({1384, 990}, screen, {0, 0, 1600, 956});
    EXPECT_EQ(known.available, QRect(0, 0, 1600, 956));
}

TEST_F(ShellTest, ClicksToggleThePopoverAndDragsOpenItWithoutFocusThenDropToQuickDrop)
{
    auto state = makeState();
    UpdateController updates(updateOptions());
    FakeTrayItem tray;
    PopoverWindow popover;
    auto *content = new QQuickItem;
    content->setImplicitWidth(348);
    content->setImplicitHeight(240);
    popover.setContent(content);
    StatusItemController controller(*state, updates, tray, popover);

    emit tray.activated({});
    ASSERT_TRUE(popover.isShown());
    EXPECT_EQ(popover.size(), QSize(348, 240));
    EXPECT_FALSE(popover.flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    // The content's height is followed.
    content->setImplicitHeight(300);
    EXPECT_EQ(popover.height(), 300);
    emit tray.activated({});
    EXPECT_FALSE(popover.isShown());

    // Entering with file URLs opens it, not activated; leaving does nothing; dropping compresses
    // every URL (Quick Drop filters them) and leaves it open.
    const std::string drop = folder("drop");
    writeCompressiblePNG(drop + "/one.png", 1);
    const QList<QUrl> urls {QUrl::fromLocalFile(qs(drop + "/one.png")), QUrl::fromLocalFile(qs(drop))};
    emit tray.filesEntered(urls);
    ASSERT_TRUE(popover.isShown());
    EXPECT_TRUE(popover.flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    state->start();
    emit tray.filesDropped(urls);
    EXPECT_TRUE(state->isCompressingDrop());
    EXPECT_TRUE(popover.isShown());
    ASSERT_TRUE(waitUntil([&] { return !state->isCompressingDrop(); }));
    EXPECT_EQ(state->activity().size(), 1);
    EXPECT_EQ(state->notice()->text, "Compressed 1 image");

    // Only file URLs count: text or web addresses are refused.
    QMimeData text;
    text.setText(QStringLiteral("just words"));
    EXPECT_TRUE(StatusItemController::fileURLs(&text).isEmpty());
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://velmora.app/a.png"))});
    EXPECT_TRUE(StatusItemController::fileURLs(&web).isEmpty());
    QMimeData files;
    files.setUrls(urls);
    EXPECT_EQ(StatusItemController::fileURLs(&files), urls);
}

// Nothing goes out to the network before the user has finished the first-run guide, which says that
// Velmora checks for updates; then the daily check begins, at once the first time.
TEST_F(ShellTest, TheFirstAutomaticUpdateCheckWaitsUntilOnboardingIsComplete)
{
    m_feed.setResponse({200, updateFeed("0.1.0")});
    auto state = makeState();
    ASSERT_FALSE(state->config().hasCompletedOnboarding);
    UpdateController updates(updateOptions());
    updates.waitForOnboarding(*state);
    updates.start();
    EXPECT_TRUE(updates.canCheck()) << "the user may still ask";
    // Without the wait, a check never made before goes out at once.
    QTest::qWait(500);
    state->pause(std::nullopt);
    state->resume();
    QTest::qWait(300);
    EXPECT_EQ(m_feed.requestCount(), 0) << "the guide is not finished yet";

    QSignalSpy finished(updates.service(), &UpdateService::checkFinished);
    state->completeOnboarding({});
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(m_feed.requestCount(), 1);
    QTest::qWait(300);
    EXPECT_EQ(m_feed.requestCount(), 1) << "the next check is a day later";

    // The next launch has nothing to wait for.
    UpdateController later(updateOptions());
    later.waitForOnboarding(*state);
    later.start();
    EXPECT_FALSE(later.service()->areAutomaticChecksHeld());
}

// The user's own check is never held back; the daily check counts from it.
TEST_F(ShellTest, ACheckTheUserAsksForDuringOnboardingGoesOut)
{
    m_feed.setResponse({200, updateFeed("0.1.0")});
    auto state = makeState();
    UpdateController updates(updateOptions());
    updates.waitForOnboarding(*state);
    updates.start();
    QSignalSpy finished(updates.service(), &UpdateService::checkFinished);
    updates.checkForUpdates();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(m_feed.requestCount(), 1);
    ASSERT_NE(updates.service()->window(), nullptr);
    updates.service()->window()->close();

    state->completeOnboarding({});
    QTest::qWait(500);
    EXPECT_EQ(m_feed.requestCount(), 1) << "a check just ran";
}

class ShellWindowsTest : public ShellTest
{
protected:
    ShellWindowsTest()
    {
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_windows.setEngine(&m_engine);
    }
    ~ShellWindowsTest() override { m_windows.setEngine(nullptr); }

    QQmlEngine m_engine;
    WindowManager m_windows;
};

TEST_F(ShellWindowsTest, SettingsTwiceIsOneWindowAndAReopenedOneKeepsTheTab)
{
    QSignalSpy created(&m_windows, &WindowManager::windowCreated);
    m_windows.openSettingsFromMenu();
    QQuickWindow *first = m_windows.settingsWindow();
    ASSERT_NE(first, nullptr);
    m_windows.openSettingsFromMenu();
    EXPECT_EQ(m_windows.settingsWindow(), first);
    EXPECT_EQ(created.count(), 1);
    EXPECT_EQ(first->title(), "Velmora Settings");
    EXPECT_EQ(first->size(), QSize(760, 560));
    // The view, built from the module's own file, fills the window.
    auto *view = qobject_cast<QQuickView *>(first);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->rootObject(), nullptr);
    EXPECT_EQ(view->source(), QUrl("qrc:/qt/qml/Velmora/SettingsView.qml"));
    EXPECT_EQ(view->rootObject()->size(), QSizeF(760, 560));

    m_windows.navigation()->setTabRawValue("general");
    QPointer<QQuickWindow> closed = first;
    first->close();
    ASSERT_TRUE(waitUntil([&] { return closed.isNull(); }));
    EXPECT_EQ(m_windows.settingsWindow(), nullptr);
    m_windows.openSettingsFromMenu();
    ASSERT_NE(m_windows.settingsWindow(), nullptr);
    EXPECT_EQ(created.count(), 2);
    EXPECT_EQ(m_windows.navigation()->tabRawValue(), "general");

    // About: one window too, closable but not minimizable.
    m_windows.showAbout();
    m_windows.showAbout();
    ASSERT_NE(m_windows.aboutWindow(), nullptr);
    EXPECT_EQ(m_windows.aboutWindow()->title(), "About Velmora");
    EXPECT_FALSE(m_windows.aboutWindow()->flags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_EQ(created.count(), 3);
}

// Escape closes what is transient: a floating popover, the About window, the update window; the
// popover's content in a window of its own (no tray) stays. A window that cannot be minimized
// comes back when a window manager minimizes it anyway.
TEST_F(ShellWindowsTest, EscapeClosesThePopoverTheAboutAndTheUpdateWindow)
{
    for (const bool floating : {true, false}) {
        SCOPED_TRACE(floating ? "popover" : "window");
        QQmlComponent component(&m_engine);
        component.setData(floating ? "import Velmora\nPopoverView { isFloating: true }\n" : "import Velmora\nPopoverView {}\n",
            QUrl(QStringLiteral("qrc:/shell-test/Popover.qml")));
        auto *view = qobject_cast<QQuickItem *>(component.create());
        ASSERT_NE(view, nullptr) << component.errorString().toStdString();
        PopoverWindow popover(floating ? PopoverWindow::Mode::popover : PopoverWindow::Mode::window);
        popover.setContent(view);
        popover.present({}, true);
        ASSERT_TRUE(QTest::qWaitForWindowActive(static_cast<QWindow *>(&popover)));
        QTest::keyClick(&popover, Qt::Key_Escape);
        EXPECT_EQ(popover.isShown(), !floating);
    }

    m_windows.showAbout();
    QPointer<QQuickWindow> about = m_windows.aboutWindow();
    ASSERT_NE(about, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(static_cast<QWindow *>(about.data())));
    about->showMinimized();
    ASSERT_TRUE(waitUntil([&] { return about->visibility() != QWindow::Minimized; }))
        << "the About window cannot be minimized";
    QTest::keyClick(about.data(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return about.isNull(); }));
    EXPECT_EQ(m_windows.aboutWindow(), nullptr);

    // The update service's window is a view of the module too, in a window of its size.
    QPointer<desktop::UpdateWindow> update = new desktop::UpdateWindow(
        desktop::UpdateWindow::Kind::failed, QStringLiteral("Velmora"), QStringLiteral("0.1.0"));
    ASSERT_NE(update->content(), nullptr);
    EXPECT_TRUE(QString::fromLatin1(update->content()->metaObject()->className()).startsWith("UpdateView"));
    EXPECT_EQ(update->size(), update->minimumSize());
    EXPECT_EQ(update->size(), update->maximumSize());
    EXPECT_EQ(update->title(), "Software Update");
    QSignalSpy finished(update.data(), &desktop::UpdateWindow::finished);
    update->show();
    update->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(static_cast<QWindow *>(update.data())));
    QTest::keyClick(update.data(), Qt::Key_Escape);
    EXPECT_EQ(finished.count(), 1);
    ASSERT_TRUE(waitUntil([&] { return update.isNull(); }));

    // A release to download: Return presses Download, which opens the page and closes the window.
    velmora::test::RecordingURLHandler browser(QStringLiteral("https"));
    QPointer<desktop::UpdateWindow> available = new desktop::UpdateWindow(desktop::UpdateWindow::Kind::available,
        QStringLiteral("Velmora"), QStringLiteral("0.1.0"), QStringLiteral("1.2.0"),
        QUrl(QStringLiteral("https://velmora.app/download")));
    available->show();
    available->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(static_cast<QWindow *>(available.data())));
    QTest::keyClick(available.data(), Qt::Key_Return);
    EXPECT_EQ(browser.openedURLs(), QList<QUrl> {QUrl(QStringLiteral("https://velmora.app/download"))});
    ASSERT_TRUE(waitUntil([&] { return available.isNull(); }));
}

TEST_F(ShellWindowsTest, WindowShortcutsLeaveTheTextFieldsTheirEditingKeys)
{
    UpdateController updates(updateOptions());
    AppActions actions(updates, m_windows);
    QSignalSpy quit(&actions, &AppActions::quitRequested);

    QQmlComponent component(&m_engine);
    component.setData("import QtQuick\nimport QtQuick.Controls\nTextField { width: 200; focus: true }",
        QUrl(QStringLiteral("qrc:/shell-test/Field.qml")));
    auto *field = qobject_cast<QQuickItem *>(component.create());
    ASSERT_NE(field, nullptr) << component.errorString().toStdString();
    QQuickWindow window;
    window.resize(240, 60);
    field->setParentItem(window.contentItem());
    actions.installShortcuts(&window);
    window.show();
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(static_cast<QWindow *>(&window)));
    field->forceActiveFocus();

    const auto text = [&] { return field->property("text").toString(); };
    for (const char letter : std::string_view("shrink"))
        QTest::keyClick(&window, letter);
    EXPECT_EQ(text(), "shrink");
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(text(), "");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "shrink");
    QTest::keyClick(&window, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text(), "shrinkshrink");
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), "shrink");
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(text(), "shrinkshrink");
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "shrinkshrink");

    // The application's own keys.
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quit.count(), 1);
    QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_NE(m_windows.settingsWindow(), nullptr);
    EXPECT_EQ(actions.trayMenu()->actions().size(), 6);
    EXPECT_FALSE(actions.checkForUpdatesAction()->isEnabled()) << "no check before the service runs";
    delete field;
}

// A build without an update feed offers no check in the tray's menu; with one, it does.
TEST_F(ShellWindowsTest, TheTrayMenuOffersCheckForUpdatesOnlyWithAFeed)
{
    for (const bool withFeed : {true, false}) {
        SCOPED_TRACE(withFeed);
        UpdateService::Options options = updateOptions();
        if (!withFeed)
            options.testFeedURL = QUrl();
        UpdateController updates(options);
        AppActions actions(updates, m_windows);
        EXPECT_EQ(actions.checkForUpdatesAction()->isVisible(), withFeed);
        EXPECT_EQ(actions.trayMenu()->actions().size(), 6);
    }
}

TEST_F(ShellTest, ASecondStartAsksTheFirstToReopenAndEnds)
{
    SingleInstance first;
    ASSERT_EQ(first.claim(), SingleInstance::Claim::primary);
    QSignalSpy reopened(&first, &SingleInstance::activationRequested);

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(VELMORA_EXECUTABLE), {});
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 20s));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(reopened.count(), 1);
}

// "Open With Velmora": a later start with files hands them to the running one, relative paths
// taken against the start's own folder and the bytes of a name that is no UTF-8 kept, with the
// launcher's activation token; they go through Quick Drop as a drop does.
TEST_F(ShellTest, FilesOpenedWithALaterStartGoToTheRunningOnesQuickDrop)
{
    auto state = makeState();
    state->start();
    SingleInstance first;
    ASSERT_EQ(first.claim(), SingleInstance::Claim::primary);
    QList<QUrl> opened;
    QString token;
    QObject::connect(&first, &SingleInstance::openRequested, [&](const QList<QUrl> &urls, const QString &t) {
        opened = urls;
        token = t;
    });
    const std::string drop = folder("drop");
    const std::string latin1 = "caf\xe9.png"; // "café" in ISO 8859-1
    writeCompressiblePNG(drop + "/" + latin1, 3);
    writeText(std::filesystem::path(drop) / "note.txt", "words");

    // A shell passes the bytes as they are (QProcess could not: it encodes its arguments as text).
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_ACTIVATION_TOKEN", "token-from-the-file-manager");
    second.setProcessEnvironment(environment);
    second.setWorkingDirectory(qs(drop));
    second.start(QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$(printf 'caf\\351.png')\" note.txt"),
            QStringLiteral(VELMORA_EXECUTABLE)});
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 20s));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(fs::PathNames::localFilePath(opened[0]), drop + "/" + latin1);
    EXPECT_EQ(fs::PathNames::localFilePath(opened[1]), drop + "/note.txt");
    EXPECT_EQ(token, "token-from-the-file-manager");

    state->compressDropped(opened);
    ASSERT_TRUE(waitUntil([&] { return !state->isCompressingDrop(); }));
    EXPECT_EQ(state->notice()->text, "Compressed 1 image");
    EXPECT_TRUE(std::filesystem::exists(drop + "/caf\xe9-min.png"));
    // Nothing but files Quick Drop refuses: the drop's own word for it.
    state->compressDropped({opened[1]});
    EXPECT_EQ(state->notice()->text, "Drop PNG, JPEG, WebP, HEIC or TIFF images.");
}

// Two sessions with one home: the bus lets each start its own Velmora, the data folder does not.
// The second says why in one line and ends with status 4; the first goes on.
TEST_F(ShellTest, ASecondStartOnAnotherBusWithTheSameDataFolderSaysWhyAndEnds)
{
    writeText(m_root / "data/config.json", R"({"hasCompletedOnboarding": true})");
    // An update check just happened, so none goes out to the network.
    std::filesystem::create_directories(m_root / "config/Velmora");
    writeText(m_root / "config/Velmora/update-service.conf",
        "[General]\nlastCheck=" + QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString() + "\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("VELMORA_TRAY", "none");

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(VELMORA_EXECUTABLE), {});
    ASSERT_TRUE(first.waitForStarted());
    // Held once the lock file names it (a probe that took the lock itself could turn the first away).
    const std::string lockFile = m_root / "data/velmora.lock";
    ASSERT_TRUE(waitUntil(
        [&] { return std::filesystem::exists(lockFile) && readText(lockFile) == std::to_string(first.processId()) + "\n"; },
        20s));

    QProcess second; // on a session bus of its own
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral("dbus-run-session"),
        {QStringLiteral("--config-file=" VELMORA_TEST_BUS_CONFIG), QStringLiteral("--"),
            QStringLiteral(VELMORA_EXECUTABLE)});
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 20s));
    EXPECT_EQ(second.exitCode(), 4);
    const QString said = QString::fromLocal8Bit(second.readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("velmora: Another Velmora (process %1) is using the data folder %2, "
                                             "perhaps in another session. Quit it first.\n")
                                  .arg(first.processId())
                                  .arg(dataDirectory())))
        << said.toStdString();

    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    ASSERT_TRUE(waitUntil([&] { return first.state() == QProcess::NotRunning; }, 20s));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(DataFolderLock(dataDirectory()).status(), DataFolderLock::Status::held);
}

// Velmora copied elsewhere (as a reinstall in another prefix leaves it) and started with the login
// item on: its launch points the autostart entry at the copy.
TEST_F(ShellTest, AStartFromAMovedExecutableTakesTheAutostartEntryAlong)
{
    const QString moved = QString::fromStdString(m_root / "moved/velmora");
    std::filesystem::create_directories(m_root / "moved");
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_EXECUTABLE), moved));
    const desktop::LaunchAtLogin item;
    ASSERT_TRUE(item.registerApplication(QStringLiteral(VELMORA_EXECUTABLE)));
    writeText(m_root / "data/config.json", R"({"hasCompletedOnboarding": true})");
    // An update check just happened, so none goes out to the network.
    std::filesystem::create_directories(m_root / "config/Velmora");
    writeText(m_root / "config/Velmora/update-service.conf",
        "[General]\nlastCheck=" + QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString() + "\n");

    QProcess velmora;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("VELMORA_TRAY", "none");
    const std::string runtime = folder("runtime");
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    velmora.setProcessEnvironment(environment);
    velmora.setProcessChannelMode(QProcess::ForwardedChannels);
    velmora.start(moved, {});
    ASSERT_TRUE(velmora.waitForStarted());
    EXPECT_TRUE(waitUntil([&] { return item.registeredExecutable() == moved; }, 20s))
        << readText(item.entryPath()->toStdString());
    EXPECT_TRUE(item.isRegistered());
    velmora.terminate();
    ASSERT_TRUE(waitUntil([&] { return velmora.state() == QProcess::NotRunning; }, 20s));
    EXPECT_EQ(velmora.exitCode(), 0);
}

} // namespace
