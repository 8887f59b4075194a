// velmora-desktop-tool: what the desktop end-to-end test needs beside the real servers.
//   drag X Y [--leave] [--text] FILE...   an XDND drag onto the root window's point, dropped or left
//   sni-watcher                           a StatusNotifierWatcher with a host; prints items
//   sni-item SERVICE PATH                 prints an item's Title, Status, ToolTip title and icons
//   notification-server                   a notification server of the test's own
//   time-click WINDOW X Y                 ms from an XTest click at X Y until WINDOW is mapped
//   wait-viewable NAME                    ms until a viewable window named NAME exists
// Each server runs until it is terminated.
#include "WindowTiming.h"
#include "XdndDrag.h"
#include "platform/desktop/FakeNotificationServer.h"
#include "platform/desktop/FakeStatusNotifierWatcher.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFileInfo>

#include <cstdio>

using namespace velmora::test;

namespace {

int fail(const char *message)
{
    std::fprintf(stderr, "velmora-desktop-tool: %s\n", message);
    return 2;
}

int drag(const QStringList &arguments)
{
    if (arguments.size() < 3)
        return fail("drag X Y [--leave] [--text] FILE...");
    bool drop = true;
    bool asText = false;
    QList<QUrl> urls;
    for (const QString &argument : arguments.mid(2)) {
        if (argument == QLatin1String("--leave"))
            drop = false;
        else if (argument == QLatin1String("--text"))
            asText = true;
        else
            urls.append(QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath()));
    }
    const XdndDrag::Answer answer = XdndDrag::run(arguments.at(0).toInt(), arguments.at(1).toInt(), urls, drop, asText);
    std::printf("found=%d accepted=%d action=%s finished=%d target=0x%x\n", answer.found, answer.accepted,
        answer.action.isEmpty() ? "none" : answer.action.toUtf8().constData(), answer.finished, answer.target);
    return answer.found ? 0 : 1;
}

// One pixmap of an a(iiay) icon list: its size and how many of its pixels are not transparent.
QString describeIcons(const QDBusArgument &argument)
{
    QStringList sizes;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray bytes;
        argument.beginStructure();
        argument >> width >> height >> bytes;
        argument.endStructure();
        int visible = 0;
        for (qsizetype i = 0; i + 3 < bytes.size(); i += 4) {
            if (static_cast<unsigned char>(bytes.at(i)) != 0) // ARGB32 in network byte order
                ++visible;
        }
        sizes.append(QStringLiteral("%1x%2:%3").arg(width).arg(height).arg(visible));
    }
    argument.endArray();
    return sizes.join(u',');
}

QVariant property(const QString &service, const QString &path, const QString &name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << name;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

int sniItem(const QStringList &arguments)
{
    if (arguments.size() != 2)
        return fail("sni-item SERVICE PATH");
    const QString &service = arguments.at(0);
    const QString &path = arguments.at(1);
    std::printf("Title=%s\n", property(service, path, "Title").toString().toUtf8().constData());
    std::printf("Status=%s\n", property(service, path, "Status").toString().toUtf8().constData());
    QString tooltip;
    const QVariant tip = property(service, path, "ToolTip");
    if (tip.canConvert<QDBusArgument>()) {
        const QDBusArgument argument = tip.value<QDBusArgument>();
        QString iconName;
        QString subtitle;
        argument.beginStructure();
        argument >> iconName;
        describeIcons(argument);
        argument >> tooltip >> subtitle;
        argument.endStructure();
    }
    std::printf("ToolTip=%s\n", tooltip.toUtf8().constData());
    const QVariant icons = property(service, path, "IconPixmap");
    std::printf("IconPixmap=%s\n",
        icons.canConvert<QDBusArgument>() ? describeIcons(icons.value<QDBusArgument>()).toUtf8().constData() : "");
    return 0;
}

template<typename Server>
int serve(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Server server;
    if (!server.isRegistered())
        return fail("could not take the name on the session bus");
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    const QString command = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QStringList arguments;
    for (int i = 2; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (command == QLatin1String("drag"))
        return drag(arguments);
    if (command == QLatin1String("sni-watcher"))
        return serve<FakeStatusNotifierWatcher>(argc, argv);
    if (command == QLatin1String("notification-server"))
        return serve<FakeNotificationServer>(argc, argv);
    if (command == QLatin1String("sni-item")) {
        QCoreApplication app(argc, argv);
        return sniItem(arguments);
    }
    if (command == QLatin1String("time-click") && arguments.size() == 3) {
        const double ms = WindowTiming::clickUntilMapped(
            arguments.at(0).toUInt(nullptr, 0), arguments.at(1).toInt(), arguments.at(2).toInt());
        std::printf("%.1f\n", ms);
        return ms < 0 ? 1 : 0;
    }
    if (command == QLatin1String("wait-viewable") && arguments.size() == 1) {
        const double ms = WindowTiming::untilViewable(arguments.at(0), 30000);
        std::printf("%.1f\n", ms);
        return ms < 0 ? 1 : 0;
    }
    return fail("drag | sni-watcher | sni-item | notification-server | time-click | wait-viewable");
}
