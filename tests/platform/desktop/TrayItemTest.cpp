// The tray items over a private session bus, as a host sees them: a StatusNotifierItem and its
// dbusmenu read and called from another connection (a host's), through the bus daemon; the watch
// on trays coming and going; where the tray is when the tray does not say. (Which tray is chosen is the
// desktop tests' to show: the host here answers on the item's own thread.)
#include "platform/desktop/DBusMenuExporter.h"
#include "platform/desktop/DBusMenuTypes.h"
#include "platform/desktop/FakeStatusNotifierWatcher.h"
#include "platform/desktop/StatusNotifierTrayItem.h"
#include "platform/desktop/StatusNotifierTypes.h"
#include "platform/desktop/TrayHostWatcher.h"
#include "platform/desktop/TrayItemLoader.h"
#include "platform/desktop/WindowPlacement.h"

#include <QAction>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace velmora::desktop;
using velmora::test::FakeStatusNotifierWatcher;

namespace {

const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");

// Counts a D-Bus signal as the host receives it.
class SignalCounter : public QObject
{
    Q_OBJECT

public:
    int count = 0;

public slots:
    // Takes no arguments, so it can be connected to a D-Bus signal whatever that signal carries.
    void received() { ++count; }
};

const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

// Fills one pixmap for each side at ratios 1 and 2. Some pixel sizes come out twice: side 16 at
// ratio 2 is 32 pixels wide, and so is side 32 at ratio 1.
QIcon squareIcon(QColor color)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        for (const int side : TrayItem::iconSizes()) {
            // The pixmap is allocated in device pixels; the ratio set next makes its logical size
            // the plain side again, 44 pixels for a side of 22 at ratio 2.
            QPixmap pixmap(QSize(side, side) * ratio);
            pixmap.setDevicePixelRatio(ratio);
            pixmap.fill(color);
            icon.addPixmap(pixmap);
        }
    }
    return icon;
}

// A host: the tray's side of the bus, on the watcher's own connection.
class TrayItemTest : public ::testing::Test
{
protected:
    // Runs ahead of each test body, so the types are registered before a menu structure crosses
    // the bus.
    TrayItemTest() { registerDBusMenuTypes(); }

    // Shows the item and waits until the watcher has it: "<service> <path>".
    QString showAndRegister(StatusNotifierTrayItem &item)
    {
        item.show();
        // On a timeout the caller gets an empty string, which the tests assert against before they
        // use the entry as an address.
        if (!QTest::qWaitFor([&] { return !m_watcher->items().isEmpty(); }, 5000))
            return {};
        return m_watcher->items().constLast();
    }

    QDBusMessage call(const QString &entry, const QString &path, const QString &interface, const QString &method,
        const QVariantList &arguments)
    {
        // The part before the space is the bus name: ":1.42 /StatusNotifierItem" is sent to
        // ":1.42". The object path is passed separately, because the menu lives at another path of
        // the same service.
        QDBusMessage message
            = QDBusMessage::createMethodCall(entry.section(u' ', 0, 0), path, interface, method);
        message.setArguments(arguments);
        // The item answers on this very thread: the wait runs its event loop.
        return m_watcher->connection().call(message, QDBus::BlockWithGui, 5000);
    }

    QVariant property(const QString &entry, const QString &name)
    {
        const QDBusMessage reply = call(entry, entry.section(u' ', 1, 1), QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"), {kItemInterface, name});
        // Get wraps the value in a variant, which is taken off here. A failed call gives an
        // invalid variant instead of a crash, since value(0) accepts an empty list and a failed
        // conversion yields a default.
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    // Held by pointer so that a test can destroy the watcher and start another while the item
    // lives on.
    std::unique_ptr<FakeStatusNotifierWatcher> m_watcher = std::make_unique<FakeStatusNotifierWatcher>();
};

TEST_F(TrayItemTest, TheItemRegistersItsPathAndServesWhatTheHostReads)
{
    ASSERT_TRUE(m_watcher->isRegistered());
    StatusNotifierTrayItem item;
    // Icon and tooltip are set before the item is shown, so they are in place by the time the host
    // first reads them.
    item.setIcon(squareIcon(Qt::white), QStringLiteral("app.velmora.Velmora-symbolic"));
    item.setToolTip(QStringLiteral("Velmora: an update is available"));
    const QString entry = showAndRegister(item);
    ASSERT_FALSE(entry.isEmpty());
    // Under the application's unique name, by the path of its object.
    EXPECT_TRUE(entry.startsWith(u':')) << entry.toStdString();
    EXPECT_TRUE(entry.endsWith(QLatin1String(" /StatusNotifierItem"))) << entry.toStdString();

    EXPECT_EQ(property(entry, "Title").toString(), "Velmora");
    EXPECT_EQ(property(entry, "Id").toString(), "velmora");
    EXPECT_EQ(property(entry, "Status").toString(), "Active");
    EXPECT_EQ(property(entry, "Category").toString(), "ApplicationStatus");
    EXPECT_EQ(property(entry, "IconName").toString(), "app.velmora.Velmora-symbolic");
    EXPECT_FALSE(property(entry, "ItemIsMenu").toBool());
    // The menu tests send their dbusmenu calls to this same path.
    EXPECT_EQ(property(entry, "Menu").value<QDBusObjectPath>().path(), "/MenuBar");

    // Every pixel size once, smallest first, opaque white in ARGB32 of network byte order.
    const auto pixmaps = qdbus_cast<StatusNotifierPixmaps>(property(entry, "IconPixmap").value<QDBusArgument>());
    QList<int> widths;
    for (const StatusNotifierPixmap &pixmap : pixmaps) {
        widths.append(pixmap.width);
        // Four bytes a pixel, so a 16 by 16 icon takes 1024. A wrong size ends the test before the
        // first pixel is looked at.
        ASSERT_EQ(pixmap.bytes.size(), pixmap.width * pixmap.height * 4);
        EXPECT_EQ(pixmap.bytes.left(4), QByteArray("\xff\xff\xff\xff", 4));
    }
    // Widths that two ratios share are listed once: 48 is both side 24 at ratio 2 and side 48 at
    // ratio 1.
    EXPECT_EQ(widths, (QList<int> {16, 22, 24, 32, 44, 48, 64, 96}));

    const auto toolTip = qdbus_cast<StatusNotifierToolTip>(property(entry, "ToolTip").value<QDBusArgument>());
    EXPECT_EQ(toolTip.title, "Velmora: an update is available");
}

TEST_F(TrayItemTest, ActivateCarriesThePointAndTheTokenTheHostProvidedBeforeIt)
{
    StatusNotifierTrayItem item;
    const QString entry = showAndRegister(item);
    ASSERT_FALSE(entry.isEmpty());
    // The spy must exist before the calls, or an activation emitted while a call waits for its
    // reply would be lost.
    QSignalSpy activated(&item, &TrayItem::activated);

    // The token arrives in a call of its own, so the item has to hold it until Activate comes.
    call(entry, "/StatusNotifierItem", kItemInterface, "ProvideXdgActivationToken", {QStringLiteral("kwin-7")});
    call(entry, "/StatusNotifierItem", kItemInterface, "Activate", {1384, 977});
    ASSERT_TRUE(QTest::qWaitFor([&] { return activated.count() == 1; }, 5000));
    // takeFirst empties the spy, so the second activation below is again waited for as a count of
    // one.
    auto activation = activated.takeFirst().at(0).value<TrayActivation>();
    // The host sends a bare point, which becomes an anchor of one pixel by one at that place.
    EXPECT_EQ(activation.anchor, QRect(1384, 977, 1, 1));
    EXPECT_EQ(activation.activationToken, "kwin-7");

    // A token serves one activation; 0, 0 is a host that knows no position.
    call(entry, "/StatusNotifierItem", kItemInterface, "Activate", {0, 0});
    ASSERT_TRUE(QTest::qWaitFor([&] { return activated.count() == 1; }, 5000));
    activation = activated.takeFirst().at(0).value<TrayActivation>();
    EXPECT_FALSE(activation.anchor.isValid());
    EXPECT_TRUE(activation.activationToken.isEmpty());
}

TEST_F(TrayItemTest, ChangesAreAnnouncedOncePerTurnAndOnlyWhenTheyChangeSomething)
{
    StatusNotifierTrayItem item;
    const QString entry = showAndRegister(item);
    ASSERT_FALSE(entry.isEmpty());
    SignalCounter newIcons;
    // The subscription names the sender by its unique bus name, which is known only once the item
    // has registered. QtDBus connects by signature text, hence the SLOT macro.
    ASSERT_TRUE(m_watcher->connection().connect(entry.section(u' ', 0, 0), "/StatusNotifierItem", kItemInterface,
        "NewIcon", &newIcons, SLOT(received())));

    // Three changes without a return to the event loop in between, so they fall into one turn and
    // must be announced together.
    item.setIcon(squareIcon(Qt::white), {});
    item.setIcon(squareIcon(Qt::black), {});
    item.setIcon(squareIcon(Qt::red), QStringLiteral("app.velmora.Velmora-symbolic"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return newIcons.count > 0; }, 5000));
    // The first signal has arrived; this pause gives surplus ones time to come in before the count
    // is checked.
    QTest::qWait(200);
    EXPECT_EQ(newIcons.count, 1);
    // The icon is drawn afresh and has a new cache key, so the item cannot tell that it is the
    // same by that key.
    item.setIcon(squareIcon(Qt::red), QStringLiteral("app.velmora.Velmora-symbolic"));
    QTest::qWait(200);
    EXPECT_EQ(newIcons.count, 1) << "the same icon again is no change";
}

TEST_F(TrayItemTest, TheMenuTravelsAsADBusMenuAndAClickTriggersItsAction)
{
    // Declared before the item, so the item is destroyed first and does not outlive the menu it
    // was given.
    QMenu menu;
    QAction *settings = menu.addAction(QStringLiteral("Settings…"));
    QAction *check = menu.addAction(QStringLiteral("Check for &Updates…"));
    check->setEnabled(false);
    menu.addSeparator();
    QAction *quit = menu.addAction(QStringLiteral("Quit Velmora"));
    StatusNotifierTrayItem item;
    item.setMenu(&menu);
    const QString entry = showAndRegister(item);
    ASSERT_FALSE(entry.isEmpty());

    // Parent 0 is the root, depth -1 asks for the whole tree, and an empty list of names asks for
    // all properties.
    QDBusMessage reply = call(entry, "/MenuBar", kMenuInterface, "GetLayout", {0, -1, QStringList()});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // Kept for the comparison at the end, where only a higher number counts and not a particular
    // one.
    const auto revision = reply.arguments().at(0).toUInt();
    const auto root = qdbus_cast<DBusMenuLayoutItem>(reply.arguments().at(1));
    // Three actions and the separator, which takes a place of its own; the indexes below rely on
    // this count.
    ASSERT_EQ(root.children.size(), 4);
    EXPECT_EQ(root.properties.value("children-display").toString(), "submenu");
    EXPECT_EQ(root.children[0].properties.value("label").toString(), "Settings…");
    EXPECT_EQ(root.children[1].properties.value("label").toString(), "Check for _Updates…");
    EXPECT_FALSE(root.children[1].properties.value("enabled").toBool());
    EXPECT_EQ(root.children[2].properties.value("type").toString(), "separator");
    EXPECT_EQ(root.children[3].properties.value("label").toString(), "Quit Velmora");

    QSignalSpy triggered(quit, &QAction::triggered);
    // The click names the entry by the id the layout reported, as a host would, so the test
    // assumes no numbering.
    call(entry, "/MenuBar", kMenuInterface, "Event",
        {root.children[3].id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    ASSERT_TRUE(QTest::qWaitFor([&] { return triggered.count() == 1; }, 5000));

    // A change of an action is announced; a new one changes the layout's revision.
    check->setEnabled(true);
    // The id from the first layout is used again here, so changing an action's state must leave
    // its id valid.
    reply = call(entry, "/MenuBar", kMenuInterface, "GetGroupProperties", {QVariant::fromValue(QList<int> {root.children[1].id}), QStringList {"enabled"}});
    const auto items = qdbus_cast<DBusMenuItems>(reply.arguments().at(0));
    ASSERT_EQ(items.size(), 1);
    EXPECT_TRUE(items[0].properties.value("enabled").toBool());
    // The menu is made the new action's parent because insertAction does not take ownership.
    menu.insertAction(settings, new QAction(QStringLiteral("About Velmora"), &menu));
    // Lets the event loop run before the layout is read again, so an update put off to a later
    // turn can take effect.
    QTest::qWait(50);
    reply = call(entry, "/MenuBar", kMenuInterface, "GetLayout", {0, -1, QStringList()});
    EXPECT_GT(reply.arguments().at(0).toUInt(), revision);
    EXPECT_EQ(qdbus_cast<DBusMenuLayoutItem>(reply.arguments().at(1)).children.size(), 5);
}

TEST(DBusMenuExporterTest, LabelsKeepTheirMnemonicAndTheirUnderscores)
{
    // A single & marks the mnemonic and becomes _, a doubled && is a plain &, and a real
    // underscore is doubled so that it is not taken for a mnemonic. In "&_x" both rules meet: one
    // _ for the mark and two for the character give "___x". An & with nothing after it marks
    // nothing and stays.
    const struct
    {
        const char *text;
        const char *label;
    } cases[] = {
        {"Settings…", "Settings…"},
        {"&Quit", "_Quit"},
        {"R&&D", "R&D"},
        {"snake_case", "snake__case"},
        {"&_x", "___x"},
        {"trailing&", "trailing&"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DBusMenuExporter::labelOf(QString::fromUtf8(c.text)).toStdString(), c.label) << c.text;
}

TEST_F(TrayItemTest, ARestartedWatcherGetsTheItemAgainAndTheWatchTellsOfBoth)
{
    TrayHostWatcher hosts;
    QSignalSpy changed(&hosts, &TrayHostWatcher::changed);
    StatusNotifierTrayItem item;
    ASSERT_FALSE(showAndRegister(item).isEmpty());

    // The name leaves the bus here, but the wait below counts only signals that arrive during it,
    // so it relies on the news coming through the event loop.
    m_watcher.reset();
    ASSERT_TRUE(changed.wait(5000)) << "the watcher left";
    changed.clear();
    m_watcher = std::make_unique<FakeStatusNotifierWatcher>();
    ASSERT_TRUE(changed.wait(5000)) << "a watcher came";
    // The new watcher starts with an empty list and show() is not called again, so the entry can
    // come only from the item registering itself anew. It is polled for separately because the
    // watch may hear of the watcher first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_watcher->items().size() == 1; }, 5000));
}

TEST(TrayItemLoaderTest, NoTrayIsANullItem)
{
    // Choosing no tray still gives an object, so callers can show it and ask for its geometry
    // without a null check.
    const std::unique_ptr<TrayItem> item = TrayItemLoader::create(TrayItemLoader::Choice::none);
    ASSERT_NE(item, nullptr);
    item->show();
    EXPECT_FALSE(item->geometry().isValid());
    EXPECT_FALSE(item->acceptsDrops());
}

// Where the tray is when the tray does not say: at the end of the panel the available area leaves
// out (sway's bar from its IPC, X11 panels from their struts).
TEST(WindowPlacementTest, TheTrayEndIsThePanelsEndOnTheLayoutsSide)
{
    // The panel is what the usable area leaves out of the output. With usable starting at y 30 it
    // is the top 30 rows, and its right end is x 1600 - 1 = 1599; with usable ending at 972 it is
    // the bottom 1000 - 972 = 28 rows. Right to left moves the end to x 0, and a usable area equal
    // to the output leaves no panel and an empty rectangle.
    const QRect output(0, 0, 1600, 1000);
    const struct
    {
        const char *bar;
        QRect usable;
        Qt::LayoutDirection direction;
        QRect trayEnd;
    } cases[] = {
        {"top", {0, 30, 1600, 970}, Qt::LeftToRight, {1599, 0, 1, 30}},
        {"bottom", {0, 0, 1600, 972}, Qt::LeftToRight, {1599, 972, 1, 28}},
        {"top, right to left", {0, 30, 1600, 970}, Qt::RightToLeft, {0, 0, 1, 30}},
        {"none", output, Qt::LeftToRight, {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(WindowPlacement::trayEnd(output, c.usable, c.direction), c.trayEnd) << c.bar;
    }
}

} // namespace

#include "TrayItemTest.moc"
