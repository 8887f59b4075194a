// velmora-wayland-tool: what the Wayland desktop tests need beside the real compositors.
//   reap COMMAND...                         runs COMMAND as a subreaper: when it ends, every process
//                                           left behind (daemons its desktop started) ends too
//   click kwin|wlr X Y [left|right]          a real pointer click: KWin's org_kde_kwin_fake_input or
//                                           wlroots' zwlr_virtual_pointer_v1 (at X Y of the output)
//   kwin-windows                            KWin's window list, from a KWin script
//   kwin-screenshot FILE                    KWin's ScreenShot2 of the whole workspace, as PNG
//   gnome-screenshot FILE                   GNOME Shell's screenshot of the screen, as PNG
//   gnome-click X Y [left|right] [COUNT]    real clicks (2: a double click), by the test extension's pointer
//   gnome-windows                           GNOME Shell's window list, from the test extension
//   gnome-tray-item SERVICE                 where the AppIndicator item of SERVICE sits: "x y width height"
//   gnome-tray-menu-item SERVICE LABEL      where the item LABEL of its open menu sits: "x y width height"
//   gnome-env NAME                          a variable of GNOME Shell's environment
//   sway-windows                            sway's window list, from its tree
//   find-icon BEFORE AFTER X0 Y0 X1 Y1      the leftmost group of pixels that differ between the two
//                                           screenshots inside the rectangle: "x y width height"
// Window lists are one line per window: title, x, y, width, height, active (1 or 0), tab-separated.
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "fake-input-client-protocol.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <wayland-client.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Returns 2 so that callers can write "return fail(...)". The GNOME queries use 1 for an answer
// that is empty, which keeps "nothing there" apart from "could not ask".
int fail(const char *message)
{
    std::fprintf(stderr, "velmora-wayland-tool: %s\n", message);
    return 2;
}

// --- reap ---

pid_t g_child = 0;

// Runs as a signal handler and so does no more than kill(). The test on g_child matters: kill(0,
// ...) would signal this tool's whole process group. Once reap() has set g_child back to 0, a
// signal is swallowed and the cleanup goes on.
void forward(int signal)
{
    if (g_child > 0)
        ::kill(g_child, signal);
}

// This process's children: those it started and the orphans handed to it as their subreaper.
QList<pid_t> children()
{
    // Ended children stay listed as zombies until they are waited for, so a caller has to collect
    // those first.
    QList<pid_t> pids;
    const QString self = QString::number(::getpid());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        // A process may end between the listing and this open; it is then simply skipped.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (comm) state ppid ...": comm may hold spaces and parentheses.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // Past the last ')' and a space, field 0 is the state and field 1 the parent. "812 (my (x)
        // app) S 640 812" leaves "S 640 812", so the parent is 640.
        if (fields.size() > 1 && fields.at(1) == self.toLatin1())
            pids.append(pid);
    }
    return pids;
}

// Becomes the subreaper before forking, so that no orphan of the command can slip away to init.
// Returns the command's own status, whatever the cleanup afterwards meets.
int reap(char **command)
{
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    g_child = ::fork();
    if (g_child == 0) {
        ::execvp(command[0], command);
        // Reached only when exec failed. _exit() leaves without running the exit handlers copied
        // from the parent, and 127 is the shell's status for a command that could not be run.
        std::perror("velmora-wayland-tool: exec");
        ::_exit(127);
    }
    std::signal(SIGTERM, forward);
    std::signal(SIGINT, forward);
    int status = 0;
    // A forwarded signal may interrupt the wait; the command is still running then, so the wait
    // starts again.
    while (::waitpid(g_child, &status, 0) < 0 && errno == EINTR) { }
    g_child = 0;
    // A command ended by a signal is reported the way a shell does it: SIGTERM (15) gives 143.
    const int result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // What is left: terminated, then killed after a grace period; orphans of orphans come to us too.
    for (int round = 0; round < 60; ++round) {
        // Collects what has ended before counting, since a zombie would otherwise look like a
        // process still left and keep the loop going.
        while (::waitpid(-1, nullptr, WNOHANG) > 0) { }
        // Only direct children are seen here. When one of them dies, its own children are handed
        // to this process and turn up in a later round, which is why a single pass is not enough.
        // Rounds 0 to 39 send SIGTERM for about 4 seconds, rounds 40 to 59 SIGKILL for about 2
        // more.
        const QList<pid_t> left = children();
        if (left.isEmpty())
            break;
        for (const pid_t pid : left)
            ::kill(pid, round < 40 ? SIGTERM : SIGKILL);
        ::usleep(100 * 1000);
    }
    return result;
}

// --- clicks ---

struct Globals
{
    // Filled by global() during the first roundtrip. A pointer stays null when the compositor does
    // not offer that interface, and click() tests the one its branch depends on.
    org_kde_kwin_fake_input *fakeInput = nullptr;
    zwlr_virtual_pointer_manager_v1 *pointerManager = nullptr;
    wl_seat *seat = nullptr;
};

// Called from within wl_display_roundtrip(), once for each global the compositor announces. data
// is the Globals object given to wl_registry_add_listener().
void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    auto *globals = static_cast<Globals *>(data);
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
        // Binding a higher version than the one announced is a protocol error, and this code asks
        // for 4 at most: an offer of 5 binds 4, an offer of 2 binds 2.
        globals->fakeInput = static_cast<org_kde_kwin_fake_input *>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, std::min(version, 4u)));
    } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        globals->pointerManager = static_cast<zwlr_virtual_pointer_manager_v1 *>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat) {
        // With several seats the first one announced is kept.
        globals->seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    }
}

// The listener needs a function for this event as well, because libwayland aborts on a null entry.
void globalRemoved(void *, wl_registry *, uint32_t) { }

// Wayland event times are 32-bit milliseconds with no fixed starting point, so the cast may wrap
// (after about 49 days of uptime) without harm.
uint32_t milliseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return uint32_t(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

// Both branches follow the same order: move, let the client under the pointer notice it, press,
// hold briefly, release. Anything but "kwin" takes the wlroots branch, which also reads the
// output's width and height from two optional arguments after the button.
int click(const QStringList &arguments)
{
    if (arguments.size() < 3)
        return fail("click kwin|wlr X Y [left|right]");
    const bool kwin = arguments.at(0) == QLatin1String("kwin");
    const double x = arguments.at(1).toDouble();
    const double y = arguments.at(2).toDouble();
    // value() gives an empty string for a missing argument, so the left button is the default.
    const uint32_t button = arguments.value(3) == QLatin1String("right") ? BTN_RIGHT : BTN_LEFT;
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return fail("no Wayland display");
    Globals globals;
    static const wl_registry_listener listener {global, globalRemoved};
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &globals);
    // The compositor answers the roundtrip only after announcing its globals, so Globals is
    // complete when this returns. The listener has to be in place before it.
    wl_display_roundtrip(display);
    if (kwin) {
        if (!globals.fakeInput)
            return fail("KWin offers no org_kde_kwin_fake_input to this program");
        // The protocol has a client introduce itself before it sends input, so this comes ahead of
        // the first motion.
        org_kde_kwin_fake_input_authenticate(globals.fakeInput, "velmora-wayland-tool", "desktop tests");
        // Wayland's fixed-point numbers have 8 fractional bits: 100.5 is sent as 25728.
        org_kde_kwin_fake_input_pointer_motion_absolute(
            globals.fakeInput, wl_fixed_from_double(x), wl_fixed_from_double(y));
        // The roundtrip makes sure that KWin has processed the motion; the pause gives the client
        // time to handle the pointer entering before the button goes down.
        wl_display_roundtrip(display);
        ::usleep(150 * 1000);
        org_kde_kwin_fake_input_button(globals.fakeInput, button, WL_POINTER_BUTTON_STATE_PRESSED);
        wl_display_roundtrip(display);
        ::usleep(60 * 1000);
        // Only queued here; the roundtrip after the branches sends it.
        org_kde_kwin_fake_input_button(globals.fakeInput, button, WL_POINTER_BUTTON_STATE_RELEASED);
    } else {
        if (!globals.pointerManager)
            return fail("the compositor offers no zwlr_virtual_pointer_manager_v1");
        // The extent that X and Y are measured against. The compositor places the pointer at
        // X/width and Y/height of the output, so X = 800 of 1600 is its middle. X and Y are pixels
        // only if these match the output's real size.
        const uint32_t width = arguments.value(4, QStringLiteral("1600")).toUInt();
        const uint32_t height = arguments.value(5, QStringLiteral("1000")).toUInt();
        zwlr_virtual_pointer_v1 *pointer
            = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.pointerManager, globals.seat);
        wl_display_roundtrip(display);
        // A new pointer device: the seat gains its pointer, and clients their wl_pointer, first.
        ::usleep(300 * 1000);
        // Motion and button requests take effect as a group at the next frame request, so each
        // step ends with one.
        zwlr_virtual_pointer_v1_motion_absolute(pointer, milliseconds(), uint32_t(x), uint32_t(y), width, height);
        zwlr_virtual_pointer_v1_frame(pointer);
        wl_display_roundtrip(display);
        ::usleep(150 * 1000);
        zwlr_virtual_pointer_v1_button(pointer, milliseconds(), button, WL_POINTER_BUTTON_STATE_PRESSED);
        zwlr_virtual_pointer_v1_frame(pointer);
        wl_display_roundtrip(display);
        ::usleep(60 * 1000);
        zwlr_virtual_pointer_v1_button(pointer, milliseconds(), button, WL_POINTER_BUTTON_STATE_RELEASED);
        zwlr_virtual_pointer_v1_frame(pointer);
        wl_display_roundtrip(display);
        // The device stays until the click has been handled.
        ::usleep(300 * 1000);
        // Destroying the device may take the seat's pointer away again, hence after the pause and
        // not right behind the release.
        zwlr_virtual_pointer_v1_destroy(pointer);
    }
    // Delivers what is still queued, the KWin branch's release or the wlroots branch's destroy,
    // before the connection closes.
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}

// --- window lists ---

void printWindow(const QString &title, int x, int y, int width, int height, bool active)
{
    // The window listings of KWin, sway and GNOME all end here, so a test can read them with one
    // parser.
    std::printf("%s\t%d\t%d\t%d\t%d\t%d\n", title.toUtf8().constData(), x, y, width, height, active ? 1 : 0);
}

// Receives what the KWin script reports over callDBus.
class Reports : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.velmora.WaylandTool")

public:
    // Empty means that no report has come yet. A desktop without windows still reports "[]", which
    // is not empty.
    QString text;

public slots:
    // Exported because of Q_SCRIPTABLE and ExportScriptableSlots. Its name, its single string
    // argument and the interface name above are repeated in the script's callDBus(), so they have
    // to change together.
    Q_SCRIPTABLE void report(const QString &json)
    {
        // Stored before the signal, so that whoever wakes up on received() finds the text.
        text = json;
        emit received();
    }

signals:
    void received();
};

// A KWin script cannot return a value to its loader, so the answer comes back as a D-Bus call.
// This process takes a bus name, has KWin load and start a temporary script, and waits for the
// script to call Reports::report() with the list as JSON.
int kwinWindows()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    Reports reports;
    // The process id keeps tools running at the same time from claiming the same name.
    const QString service = QStringLiteral("app.velmora.WaylandTool%1").arg(::getpid());
    // The object has to be reachable before the script starts, or its call would find no receiver.
    if (!bus.registerService(service) || !bus.registerObject(QStringLiteral("/"), &reports, QDBusConnection::ExportScriptableSlots))
        return fail("could not take a name on the session bus");
    // Removes the script file when the function returns, on the failure paths too.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("windows.js"));
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return fail("could not write the KWin script");
    // arg() puts this process's bus name in place of %1, so the script itself must hold no other
    // %1.
    script.write(QStringLiteral(R"(const list = [];
for (const w of workspace.clientList()) {
    const g = w.frameGeometry;
    list.push({title: w.caption, x: g.x, y: g.y, width: g.width, height: g.height, active: w.active});
}
callDBus("%1", "/", "app.velmora.WaylandTool", "report", JSON.stringify(list));
)").arg(service).toUtf8());
    // Closing writes out the buffered text; KWin opens the file by its path and would otherwise
    // find it empty.
    script.close();
    // The name under which the script is loaded and later unloaded, again unique to this process.
    const QString plugin = QStringLiteral("velmora-windows-%1").arg(::getpid());
    QDBusMessage load = QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
        QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("loadScript"));
    load << path << plugin;
    // A D-Bus error makes the reply invalid, while a refusal by KWin arrives as a valid reply with
    // a negative id.
    const QDBusReply<int> id = bus.call(load);
    if (!id.isValid() || id.value() < 0)
        return fail("KWin did not load the script");
    // start() runs the scripts loaded and not yet running.
    QDBusMessage run = QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
        QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("start"));
    QEventLoop loop;
    QObject::connect(&reports, &Reports::received, &loop, &QEventLoop::quit);
    // Bounds the wait to 5 seconds in case the script never calls back. The same quit slot ends
    // the loop either way; whether text is empty tells the two cases apart later.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    bus.call(run);
    // If the report came before the loop runs, its quit() has had no effect, and exec() would sit
    // out the full timeout.
    if (reports.text.isEmpty())
        loop.exec();
    QDBusMessage unload = QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
        QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("unloadScript"));
    unload << plugin;
    // Done before the result is looked at, so the script does not stay loaded in KWin after a
    // timeout.
    bus.call(unload);
    if (reports.text.isEmpty())
        return fail("the KWin script reported nothing");
    for (const QJsonValue &value : QJsonDocument::fromJson(reports.text.toUtf8()).array()) {
        const QJsonObject w = value.toObject();
        printWindow(w.value(QLatin1String("title")).toString(), w.value(QLatin1String("x")).toInt(),
            w.value(QLatin1String("y")).toInt(), w.value(QLatin1String("width")).toInt(),
            w.value(QLatin1String("height")).toInt(), w.value(QLatin1String("active")).toBool());
    }
    return 0;
}

// Sends one i3 IPC request without a payload and returns the parsed reply. A frame is the 6 bytes
// "i3-ipc", a 4-byte payload length and a 4-byte type, 14 bytes in all, followed by the payload.
// Gives nullopt if there is no connection or no complete header; the 2 seconds apply to each wait,
// not to the whole exchange.
std::optional<QJsonDocument> swayRequest(quint32 type)
{
    QLocalSocket socket;
    socket.connectToServer(qEnvironmentVariable("SWAYSOCK"));
    if (!socket.waitForConnected(2000))
        return std::nullopt;
    QByteArray message("i3-ipc");
    // Length and type in the machine's own byte order, as the protocol has it. The length is 0
    // because no payload follows.
    const quint32 header[2] = {0, type};
    message.append(reinterpret_cast<const char *>(header), sizeof(header));
    socket.write(message);
    socket.waitForBytesWritten(2000);
    QByteArray reply;
    // A reply may arrive in pieces of any size, and this loop may already pick up part of the
    // payload along with the header.
    while (reply.size() < 14 && socket.waitForReadyRead(2000))
        reply += socket.readAll();
    if (reply.size() < 14)
        return std::nullopt;
    // Copied out because offset 6 is not aligned for a 32-bit read.
    quint32 length = 0;
    std::memcpy(&length, reply.constData() + 6, sizeof(length));
    // Counts from the start of the frame: a payload of 5000 bytes is complete at 5014.
    while (reply.size() < 14 + qsizetype(length) && socket.waitForReadyRead(2000))
        reply += socket.readAll();
    return QJsonDocument::fromJson(reply.mid(14, length));
}

// Walks the tree depth first, so windows are printed in tree order and not in stacking order.
void printSwayNodes(const QJsonObject &node)
{
    // Only nodes that hold a client have a pid; outputs, workspaces and split containers are
    // passed over but still searched. The type is "con" for a tiled window and "floating_con" for
    // a floating one, and both contain "con".
    if (node.contains(QLatin1String("pid")) && node.value(QLatin1String("type")).toString().contains(QLatin1String("con"))) {
        const QJsonObject rect = node.value(QLatin1String("rect")).toObject();
        printWindow(node.value(QLatin1String("name")).toString(), rect.value(QLatin1String("x")).toInt(),
            rect.value(QLatin1String("y")).toInt(), rect.value(QLatin1String("width")).toInt(),
            rect.value(QLatin1String("height")).toInt(), node.value(QLatin1String("focused")).toBool());
    }
    // Floating windows hang in an array of their own. A missing array reads as empty, which ends
    // the recursion at the leaves.
    for (const char *children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue &child : node.value(QLatin1String(children)).toArray())
            printSwayNodes(child.toObject());
    }
}

int swayWindows()
{
    // Type 4 asks for the layout tree, which comes as a single object, the root.
    const auto tree = swayRequest(4);
    if (!tree)
        return fail("sway did not answer");
    printSwayNodes(tree->object());
    return 0;
}

// --- screenshots ---

int kwinScreenshot(const QString &file)
{
    // KWin writes the raw pixels into this pipe, while their size and layout come in the D-Bus
    // reply.
    int fds[2];
    if (::pipe(fds) != 0)
        return fail("no pipe");
    QDBusMessage reply;
    {
        // The message holds a copy of the pipe's write end: it goes before the pipe is read to its end.
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"),
            QStringLiteral("/org/kde/KWin/ScreenShot2"), QStringLiteral("org.kde.KWin.ScreenShot2"),
            QStringLiteral("CaptureWorkspace"));
        // QDBusUnixFileDescriptor duplicates the descriptor, so this process's own write end can
        // be closed at once. As long as any copy of it is open here, the read below would never
        // see the end of the data.
        call << QVariantMap {{QStringLiteral("native-resolution"), true}}
             << QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]));
        ::close(fds[1]);
        reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    }
    if (reply.type() != QDBusMessage::ReplyMessage) {
        ::close(fds[0]);
        return fail(reply.errorMessage().toUtf8().constData());
    }
    QByteArray pixels;
    char buffer[65536];
    // A pipe hands over at most what it holds at the moment, so reading goes on until 0 (every
    // write end closed) or an error.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof(buffer))) > 0;)
        pixels.append(buffer, n);
    ::close(fds[0]);
    // The map arrives as a still marshalled QDBusArgument, which qdbus_cast unpacks.
    const QVariantMap results = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    const int width = results.value(QStringLiteral("width")).toInt();
    const int height = results.value(QStringLiteral("height")).toInt();
    const int stride = results.value(QStringLiteral("stride")).toInt();
    const auto format = QImage::Format(results.value(QStringLiteral("format")).toInt());
    // Rows may be padded, so the size follows from the stride and not from the width: 1000 rows of
    // 6400 bytes need 6,400,000 bytes. The check has to come before QImage reads the buffer.
    if (pixels.size() < qsizetype(stride) * height)
        return fail("the screenshot is short");
    // QImage uses the buffer in place without copying it, so pixels must live until save() is
    // done. KWin sends the format as a QImage::Format number.
    const QImage image(reinterpret_cast<const uchar *>(pixels.constData()), width, height, stride, format);
    return image.save(file, "PNG") ? 0 : fail("could not write the screenshot");
}

int gnomeScreenshot(const QString &file)
{
    // GNOME Shell takes screenshots only for a few callers, the screenshot tool among them.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerService(QStringLiteral("org.gnome.Screenshot")))
        return fail("could not take the name org.gnome.Screenshot");
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell.Screenshot"),
        QStringLiteral("/org/gnome/Shell/Screenshot"), QStringLiteral("org.gnome.Shell.Screenshot"),
        QStringLiteral("Screenshot"));
    // No pointer, no flash. The Shell writes the file itself and has another working directory, so
    // the path must be absolute.
    call << false << false << QFileInfo(file).absoluteFilePath();
    const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
    bus.unregisterService(QStringLiteral("org.gnome.Screenshot"));
    // A normal reply can still say no: its first value is the success flag.
    if (reply.type() != QDBusMessage::ReplyMessage || !reply.arguments().value(0).toBool())
        return fail("GNOME Shell took no screenshot");
    return 0;
}

// --- GNOME Shell's test extension (shell-test-extension) ---

QDBusMessage callShellTest(const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell"),
        QStringLiteral("/app/velmora/ShellTest"), QStringLiteral("app.velmora.ShellTest"), method);
    // The type of each QVariant decides the D-Bus signature, so callers convert their strings
    // first: gnome-click sends two doubles and two unsigned integers.
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
}

// Clicks return early because their reply carries no data. The other commands only choose a method
// and its input, share one call, and differ again in how they print the string that comes back.
// Exit status 1 means that the Shell answered but had nothing to show.
int gnome(const QString &command, const QStringList &arguments)
{
    if (command == QLatin1String("gnome-click") && arguments.size() >= 2) {
        // Clutter numbers the buttons 1 (primary) to 3 (secondary).
        const uint button = arguments.value(2) == QLatin1String("right") ? 3 : 1;
        const uint count = arguments.value(3, QStringLiteral("1")).toUInt();
        const QDBusMessage reply = callShellTest(
            QStringLiteral("Click"), {arguments.at(0).toDouble(), arguments.at(1).toDouble(), button, count});
        return reply.type() == QDBusMessage::ReplyMessage ? 0 : fail("the test extension did not click");
    }
    QVariantList input;
    QString method;
    if (command == QLatin1String("gnome-windows")) {
        method = QStringLiteral("Windows");
    } else if (command == QLatin1String("gnome-tray-item") && arguments.size() == 1) {
        method = QStringLiteral("TrayItem");
        input = {arguments.at(0)};
    } else if (command == QLatin1String("gnome-tray-menu-item") && arguments.size() == 2) {
        method = QStringLiteral("TrayMenuItem");
        input = {arguments.at(0), arguments.at(1)};
    } else if (command == QLatin1String("gnome-env") && arguments.size() == 1) {
        method = QStringLiteral("Environment");
        input = {arguments.at(0)};
    } else {
        // A known command with the wrong number of arguments ends up here too.
        return fail("gnome-click X Y [left|right] [COUNT] | gnome-windows | gnome-tray-item SERVICE | "
                    "gnome-tray-menu-item SERVICE LABEL | gnome-env NAME");
    }
    const QDBusMessage reply = callShellTest(method, input);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return fail("the test extension did not answer");
    const QString answer = reply.arguments().value(0).toString();
    // This answer is plain text and not JSON, so it is dealt with before parsing. An empty value
    // still prints its line but returns 1.
    if (method == QLatin1String("Environment")) {
        std::printf("%s\n", answer.toUtf8().constData());
        return answer.isEmpty() ? 1 : 0;
    }
    const QJsonDocument document = QJsonDocument::fromJson(answer.toUtf8());
    if (method == QLatin1String("TrayItem") || method == QLatin1String("TrayMenuItem")) {
        const QJsonObject g = document.object();
        // The item is not there (yet): nothing is printed, and the status differs from that of a
        // failed call.
        if (g.isEmpty())
            return 1;
        std::printf("%d %d %d %d\n", g.value(QLatin1String("x")).toInt(), g.value(QLatin1String("y")).toInt(),
            g.value(QLatin1String("width")).toInt(), g.value(QLatin1String("height")).toInt());
        return 0;
    }
    for (const QJsonValue &value : document.array()) {
        const QJsonObject w = value.toObject();
        printWindow(w.value(QLatin1String("title")).toString(), w.value(QLatin1String("x")).toInt(),
            w.value(QLatin1String("y")).toInt(), w.value(QLatin1String("width")).toInt(),
            w.value(QLatin1String("height")).toInt(), w.value(QLatin1String("active")).toBool());
    }
    return 0;
}

// --- icons ---

int findIcon(const QStringList &arguments)
{
    if (arguments.size() != 6)
        return fail("find-icon BEFORE AFTER X0 Y0 X1 Y1");
    // A common format lets pixels be compared directly, whatever the files held.
    const QImage before = QImage(arguments.at(0)).convertToFormat(QImage::Format_RGB32);
    const QImage after = QImage(arguments.at(1)).convertToFormat(QImage::Format_RGB32);
    // A QRect made from two points includes both corners. Cutting it to both images keeps pixel()
    // in range; an unreadable file is a null image, which leaves an empty area and ends in "no
    // icon appeared".
    const QRect area = QRect(QPoint(arguments.at(2).toInt(), arguments.at(3).toInt()),
        QPoint(arguments.at(4).toInt(), arguments.at(5).toInt())) & after.rect() & before.rect();
    // The three channel differences are added up and must exceed 48, so slight noise does not
    // count: 16 on each channel is 48 and still equal, 17, 16 and 16 make 49 and differ.
    const auto differs = [&](int x, int y) {
        const QRgb a = before.pixel(x, y);
        const QRgb b = after.pixel(x, y);
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 48;
    };
    // The leftmost column with a difference starts the icon; it ends at the first gap of 3 columns.
    int left = -1;
    int right = -1;
    // Top and bottom start at the opposite edges, so the first differing pixel sets both.
    int top = area.bottom();
    int bottom = area.top();
    int gap = 0;
    for (int x = area.left(); x <= area.right(); ++x) {
        bool any = false;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (differs(x, y)) {
                any = true;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        if (any) {
            if (left < 0)
                left = x;
            right = x;
            // Gaps of one or two columns stay inside the icon. With differences in columns 10 to
            // 14 and 17 to 20, columns 15 and 16 only raise gap to 2, column 17 resets it, and
            // columns 21 to 23 end the search with left 10 and right 20.
            gap = 0;
        } else if (left >= 0 && ++gap >= 3) {
            break;
        }
    }
    if (left < 0)
        return fail("no icon appeared");
    // Both edges belong to the icon, hence the + 1: columns 10 to 20 are 11 wide.
    std::printf("%d %d %d %d\n", left, top, right - left + 1, bottom - top + 1);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const QString command = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // Handled before QCoreApplication exists: reap() forks, which is best done before Qt may start
    // threads, and the command gets its arguments as the untouched bytes of argv.
    if (command == QLatin1String("reap") && argc > 2)
        return reap(argv + 2);
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(2);
    if (command == QLatin1String("click"))
        return click(arguments);
    if (command == QLatin1String("kwin-windows"))
        return kwinWindows();
    if (command == QLatin1String("sway-windows"))
        return swayWindows();
    // With a wrong number of arguments no branch matches and the usage message at the end is
    // printed.
    if (command == QLatin1String("kwin-screenshot") && arguments.size() == 1)
        return kwinScreenshot(arguments.at(0));
    if (command == QLatin1String("gnome-screenshot") && arguments.size() == 1)
        return gnomeScreenshot(arguments.at(0));
    if (command == QLatin1String("find-icon"))
        return findIcon(arguments);
    // gnome-screenshot is left out so that a call with wrong arguments gets the general usage, not
    // gnome()'s, which does not list it.
    if (command.startsWith(QLatin1String("gnome-")) && command != QLatin1String("gnome-screenshot"))
        return gnome(command, arguments);
    return fail("reap | click | kwin-windows | kwin-screenshot | gnome-screenshot | gnome-click | gnome-windows | "
                "gnome-tray-item | gnome-env | sway-windows | find-icon");
}

#include "WaylandTool.moc"
