#include "ui/UiTestSupport.h"

#include "app/AppState.h"
#include "app/UpdateController.h"
#include "app/WindowManager.h"
#include "platform/desktop/FakeFileManager.h"
#include "platform/desktop/FakeNotificationServer.h"
#include "platform/desktop/LoopbackHttpServer.h"
#include "platform/desktop/UpdateTestSupport.h"
#include "ui/ContrastCheck.h"
#include "ui/FolderAccessBridge.h"
#include "ui/TextFitInspector.h"
#include "ui/UiTestEnvironment.h"
#include "core/ActivityRecord.h"
#include "core/FolderRule.h"
#include "core/OutputBehavior.h"
#include "core/ProcessingOutcome.h"
#include "platform/fs/PathNames.h"
#include "support/FaultInjectingFileSystem.h"

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QMimeData>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>

namespace velmora::test {

UiTestSupport::UiTestSupport(QString root, QObject *parent) : QObject(parent), m_root(std::move(root))
{
    // The hook is static and captures this object, so only the support object made last records
    // requests, and the destructor has to clear it.
    ui::FolderAccessBridge::requestObserver = [this](const QString &path) { m_accessRequests << path; };
}

UiTestSupport::~UiTestSupport()
{
    ui::FolderAccessBridge::requestObserver = nullptr;
    // This points at the file system m_refusingFileSystem owns; left set, it would dangle once the
    // members are destroyed.
    ui::FolderAccessBridge::fileSystem = nullptr;
}

void UiTestSupport::refuseFolderAccess(bool refused)
{
    // Made once and kept: lifting the refusal only takes it off the bridge, and a later refusal
    // puts the same one back.
    if (refused && !m_refusingFileSystem) {
        m_refusingFileSystem = std::make_unique<fs::FaultInjectingFileSystem>();
        m_refusingFileSystem->failAlways(fs::FaultInjectingFileSystem::Operation::listFolder, EACCES);
    }
    ui::FolderAccessBridge::fileSystem = refused ? m_refusingFileSystem.get() : nullptr;
}

QString UiTestSupport::temporaryFolder()
{
    // Counting up before use makes the first folder folders/1, and no number comes twice from one
    // object.
    const QString path = m_root + QStringLiteral("/folders/%1").arg(++m_folders);
    QDir().mkpath(path);
    return path;
}

void UiTestSupport::addRecords(int count, const QString &behavior)
{
    // The number follows all records so far, not this call's: after addRecords(2) and one
    // addRecordNamed, the next file is "Screenshot 4.png".
    for (int i = 0; i < count; ++i)
        addRecord(QStringLiteral("Screenshot %1.png").arg(m_records + 1), behavior);
}

void UiTestSupport::addRecordNamed(const QString &fileName)
{
    addRecord(fileName, QStringLiteral("suffix"));
}

void UiTestSupport::addRecord(const QString &name, const QString &behavior)
{
    // A folder for each record lets two records share a file name without one overwriting the
    // other's image.
    const QString folder = temporaryFolder();
    const auto parsed = OutputBehavior::fromRawValue(behavior.toStdString());
    FolderRule rule {.path = folder, .copyToClipboard = false, .notifyOnCompletion = false};
    ++m_records;
    const QString path = folder + QLatin1Char('/') + name;
    // The widths cycle with the record count: 72, 80, 88, 96, 64, then 72 again, so neighbouring
    // records differ in shape.
    writeImage(path, 64 + 8 * (m_records % 5), 48);
    // The one image written serves as both original and output. The sizes are fixed figures that
    // make a saving of 62 %, not the file's real size. A behaviour that does not parse counts as
    // suffix.
    ActivityRecord record {.fileName = name,
        .originalPath = fs::PathNames::nativePath(path),
        .outputPath = fs::PathNames::nativePath(path),
        .originalSize = 1'000'000,
        .compressedSize = 380'000,
        .behavior = parsed.value_or(OutputBehavior::suffix),
        .ruleID = rule.id};
    AppState::shared().ledger().record(ProcessingOutcome::Compressed {record, rule});
}

bool UiTestSupport::writeImage(const QString &path, int width, int height)
{
    // The hue stays within the 0 to 359 that fromHsv accepts: at 64 by 48 the last pixel has x + y
    // = 110, and 110 * 300 / 112 gives 294. A zero width or height makes a null image, which
    // save() refuses.
    QImage image(width, height, QImage::Format_RGB32);
    // A diagonal colour ramp, so thumbnails show something recognisable.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor::fromHsv((x + y) * 300 / (width + height), 160, 230));
    return image.save(path, "PNG");
}

QStringList UiTestSupport::nonPlainTexts(QQuickItem *root) const
{
    QStringList found;
    // A std::function, so that the lambda can call itself by name. Hidden items are walked too,
    // and Text's default format, AutoText, is reported because it can turn a string into markup.
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        // A text field's placeholder is the view's own text, never a name from outside.
        if (item->inherits("QQuickText") && !item->inherits("QQuickPlaceholderText")
            && !item->property("text").toString().isEmpty() && item->property("textFormat").toInt() != Qt::PlainText) {
            found << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(item->metaObject()->className()),
                         item->property("text").toString());
        }
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    if (root)
        walk(root);
    return found;
}

QString UiTestSupport::readFile(const QString &path) const
{
    QFile file(path);
    // An empty file and an unreadable one both give ""; exists() tells a missing file from an
    // empty one.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool UiTestSupport::exists(const QString &path) const
{
    return QFileInfo::exists(path);
}

void UiTestSupport::startAppState()
{
    AppState::shared().start();
}

QString UiTestSupport::answerFolderChoice(const QString &path)
{
    // The path is captured by value because the chooser runs later, when a view asks for a folder.
    // The answer is given every time until another replaces it.
    ui::FolderAccessBridge::folderChooser = [path]() -> std::optional<QString> {
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
    return {};
}

void UiTestSupport::answerImageChoice(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    ui::FolderAccessBridge::imageChooser = [urls] { return urls; };
}

UpdateController *UiTestSupport::updateController()
{
    if (!m_updateController) {
        // The feed is created even when the controller gets no feed URL, so offerUpdate always has
        // a server to set its response on.
        m_updateFeed = new LoopbackHttpServer;
        m_updateFeed->setParent(QCoreApplication::instance());
        desktop::UpdateService::Options options;
        options.currentVersion = QStringLiteral("1.0");
        options.settingsPath = m_root + QStringLiteral("/update-service.conf");
        // VELMORA_UI_UPDATE_FEED=none: the controller of a build without an update feed, which
        // gets no feed URL from the build (VELMORA_UPDATE_FEED_URL empty) and none from its settings.
        if (qgetenv("VELMORA_UI_UPDATE_FEED") != "none")
            options.testFeedURL = m_updateFeed->url();
        options.isInImmediateFocus = [] { return false; };
        m_updateController = new UpdateController(std::move(options), QCoreApplication::instance());
    }
    return m_updateController;
}

void UiTestSupport::offerUpdate(const QString &version)
{
    // The order matters: this call creates the feed used on the next line, and the response must
    // be in place before start() sets off the first check.
    updateController();
    m_updateFeed->setResponse({200, updateFeed(version.toUtf8().constData())});
    m_updateController->start();
}

void UiTestSupport::failFile(const QString &message)
{
    // Only the folder is created; failed.png itself never exists, so the notice names a file that
    // is not there.
    const QString path = temporaryFolder() + QStringLiteral("/failed.png");
    AppState::shared().ledger().record(ProcessingOutcome::Failed {fs::PathNames::nativePath(path), message});
}

bool UiTestSupport::removeFile(const QString &path)
{
    return QFile::remove(path);
}

void UiTestSupport::movePointer(QQuickItem *item, qreal x, qreal y)
{
    // Scene coordinates are the window's own, rounded here to whole pixels (10.6 becomes 11). An
    // item outside any window is left alone.
    if (item && item->window())
        QTest::mouseMove(item->window(), item->mapToScene(QPointF(x, y)).toPoint());
}

QVariant UiTestSupport::storedJSON(const QString &name) const
{
    // Writes pending saves out first; otherwise the file could still hold an older state.
    AppState::shared().flush();
    QFile file(dataDirectory() + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).toVariant();
}

bool UiTestSupport::makeFolder(const QString &path)
{
    return QDir().mkpath(path);
}

bool UiTestSupport::writeUncompressedImage(const QString &path, int width, int height)
{
    // The same ramp as writeImage draws. At the default 320 by 240, three bytes a pixel make about
    // 230 KB stored.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor::fromHsv((x + y) * 300 / (width + height), 160, 230));
    // Quality 100 is zlib level 0 for PNG: the pixels are stored, not deflated.
    return image.save(path, "PNG", 100);
}

bool UiTestSupport::startNotificationServer()
{
    // The QPointer is null before the first call and again once the application has deleted the
    // server, so repeated calls share one server and only ask again whether it holds the name.
    if (!m_notificationServer) {
        m_notificationServer = new FakeNotificationServer;
        m_notificationServer->setParent(QCoreApplication::instance());
    }
    return m_notificationServer->isRegistered();
}

int UiTestSupport::notificationPermissionRequests() const
{
    return m_notificationServer ? m_notificationServer->serverInformationRequests() : 0;
}

bool UiTestSupport::startFileManager()
{
    if (!m_fileManager) {
        m_fileManager = new FakeFileManager;
        m_fileManager->setParent(QCoreApplication::instance());
    }
    return m_fileManager->isRegistered();
}

QStringList UiTestSupport::shownItems() const
{
    QStringList items;
    if (m_fileManager) {
        // Joins the calls into one list in order: calls for [a, b] and [c] come back as a, b, c,
        // without the borders between them.
        for (const QStringList &call : m_fileManager->shownItems())
            items << call;
    }
    return items;
}

QStringList UiTestSupport::clipboardURLs() const
{
    QStringList urls;
    // mimeData() can be null; then, as for a clipboard without URLs, the list is empty.
    if (const QMimeData *data = QGuiApplication::clipboard()->mimeData()) {
        for (const QUrl &url : data->urls())
            urls << url.toString();
    }
    return urls;
}

void UiTestSupport::breakLaunchAtLogin()
{
    const QString autostart = m_root + QStringLiteral("/config/autostart");
    // The folder has to go first, since a directory cannot be opened for writing. Opening the file
    // then creates it empty, and nothing can be created beneath a regular file.
    QDir(autostart).removeRecursively();
    QFile file(autostart);
    file.open(QIODevice::WriteOnly);
}

QStringList UiTestSupport::contrastFailures(QQuickItem *root) const
{
    // A new ContrastCheck for each call, because it gathers the window's items and colours when it
    // is built and would miss later changes.
    return ContrastCheck(root).failures(root);
}

double UiTestSupport::focusRingRatio(QQuickItem *focused) const
{
    return ContrastCheck(focused).focusRingRatio(focused);
}

bool UiTestSupport::usePalette(const QString &name)
{
    const auto palette = UiTestEnvironment::palette(name);
    // An unknown name leaves the current palette in place. A known one applies to the whole
    // application, so it carries over to later tests until it is changed.
    if (!palette)
        return false;
    QApplication::setPalette(*palette);
    return true;
}

QStringList UiTestSupport::paletteNames() const
{
    return UiTestEnvironment::paletteNames();
}

void UiTestSupport::hostWindows(QQuickItem *item)
{
    WindowManager::shared().setEngine(qmlEngine(item));
}

namespace {

QQuickItem *contentOf(const QQuickWindow *window)
{
    // value(0) gives null for a window without child items, where indexing the empty list would be
    // invalid.
    return window ? window->contentItem()->childItems().value(0) : nullptr;
}

} // namespace

QQuickItem *UiTestSupport::settingsWindowContent() const
{
    return contentOf(WindowManager::shared().settingsWindow());
}

QQuickItem *UiTestSupport::onboardingWindowContent() const
{
    return contentOf(WindowManager::shared().onboardingWindow());
}

QQuickItem *UiTestSupport::aboutWindowContent() const
{
    return contentOf(WindowManager::shared().aboutWindow());
}

QObject *UiTestSupport::onboardingWindow() const
{
    return WindowManager::shared().onboardingWindow();
}

QStringList UiTestSupport::textFitProblems(QQuickItem *view) const
{
    return TextFitInspector::problems(view);
}

} // namespace velmora::test
