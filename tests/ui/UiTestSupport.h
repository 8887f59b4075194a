#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QQuickItem;

namespace velmora {
class UpdateController;
namespace fs {
class FaultInjectingFileSystem;
}
} // namespace velmora

namespace velmora::test {

class FakeFileManager;
class FakeNotificationServer;
class LoopbackHttpServer;

// What the view tests and snapshots ask of the test harness, from QML (import VelmoraTest): real
// files in temporary folders and real outcomes recorded by the application state.
class UiTestSupport : public QObject
{
    Q_OBJECT

public:
    // Also starts recording the folders whose access is checked (folderAccessRequests).
    explicit UiTestSupport(QString root, QObject *parent = nullptr);
    ~UiTestSupport() override;

    // A new, empty folder under the test's temporary root.
    Q_INVOKABLE QString temporaryFolder();
    // Records `count` compressed outcomes in the application's ledger (newest last), each with a
    // real PNG output file in a temporary folder of its own, 1,000,000 bytes saved down to
    // 380,000, with the given behaviour ("replaceOriginal", "subfolder", "suffix") and a rule that
    // neither copies nor notifies. File names are "Screenshot 1.png", "Screenshot 2.png", ...
    Q_INVOKABLE void addRecords(int count, const QString &behavior = QStringLiteral("suffix"));
    // Records one compressed outcome as addRecords does, for a file of this name.
    Q_INVOKABLE void addRecordNamed(const QString &fileName);
    // The texts under `root` that may be read as markup: every Text with something in it whose
    // format is not plain text, described (text fields' placeholders, the views' own texts, aside).
    Q_INVOKABLE QStringList nonPlainTexts(QQuickItem *root) const;
    // Writes a small PNG at `path` (true on success).
    Q_INVOKABLE bool writeImage(const QString &path, int width = 64, int height = 48);
    // The text of a file ("" when it cannot be read).
    Q_INVOKABLE QString readFile(const QString &path) const;
    Q_INVOKABLE bool exists(const QString &path) const;
    // Starts the shared application state (its pipeline), as the launch does.
    Q_INVOKABLE void startAppState();
    // From now on the folder dialog answers `path` ("" = cancelled) without showing itself;
    // returns "" so a test can chain it.
    Q_INVOKABLE QString answerFolderChoice(const QString &path);
    // From now on the image dialog answers these paths (empty = cancelled).
    Q_INVOKABLE void answerImageChoice(const QStringList &paths);

    // The update controller the views get (UiTestEnvironment hands it to every engine): its
    // service reads a feed served on the loopback interface, never the real one, and the
    // application is never in front, so what a background check finds is left to the banner.
    // With VELMORA_UI_UPDATE_FEED=none it is the controller of a build without a feed instead.
    // Created on first use, owned by the application.
    UpdateController *updateController();
    // Serves a feed announcing `version` and starts the update controller; its first background
    // check finds the version, which becomes UpdateController.pendingVersion. Once per process
    // (later background checks run a day apart).
    Q_INVOKABLE void offerUpdate(const QString &version);
    // Records a failed outcome in the application's ledger: the warning notice with this text.
    Q_INVOKABLE void failFile(const QString &message);
    Q_INVOKABLE bool removeFile(const QString &path);
    // Moves the pointer over (x, y) of `item` with a real mouse move through its window, so
    // hover handlers react (for snapshots of hovered views).
    Q_INVOKABLE void movePointer(QQuickItem *item, qreal x, qreal y);

    // Where the application state keeps config.json, stats.json and activity.json.
    Q_INVOKABLE QString dataDirectory() const { return m_root + QStringLiteral("/data"); }
    // What the store file `name` ("config.json", ...) holds once every save so far is written,
    // parsed; undefined when it cannot be read.
    Q_INVOKABLE QVariant storedJSON(const QString &name) const;
    // Creates the folder (and its parents); true when it exists afterwards.
    Q_INVOKABLE bool makeFolder(const QString &path);
    // Writes a PNG of stored (undeflated) pixels at `path`, so compressing it pays off.
    Q_INVOKABLE bool writeUncompressedImage(const QString &path, int width = 320, int height = 240);
    // A notification server of the test's own on the session bus, from now on; true when it owns
    // the name. notificationPermissionRequests() counts how often it was asked for its
    // information, which is how Velmora asks for permission to notify.
    Q_INVOKABLE bool startNotificationServer();
    Q_INVOKABLE int notificationPermissionRequests() const;
    // A file manager of the test's own on the session bus (org.freedesktop.FileManager1), from now
    // on; true when it owns the name. shownItems() lists the file URIs it was asked to show.
    Q_INVOKABLE bool startFileManager();
    Q_INVOKABLE QStringList shownItems() const;
    // What the clipboard holds as file URLs (text/uri-list), as strings.
    Q_INVOKABLE QStringList clipboardURLs() const;
    // Makes every login-item change fail for real: a regular file takes the place of the
    // autostart folder.
    Q_INVOKABLE void breakLaunchAtLogin();
    // From now on (while `refused`) every access check finds its folder unreadable, as a folder
    // without read permission is for anyone but root.
    Q_INVOKABLE void refuseFolderAccess(bool refused);
    // The folders whose access was checked (FolderAccess.request), in order.
    Q_INVOKABLE QStringList folderAccessRequests() const { return m_accessRequests; }
    Q_INVOKABLE void clearFolderAccessRequests() { m_accessRequests.clear(); }
    // WCAG 2.1 AA over the view `root` as it is drawn now (ContrastCheck): a line for every text or
    // symbol below its ratio; empty when all pass.
    Q_INVOKABLE QStringList contrastFailures(QQuickItem *root) const;
    // The contrast of the focus ring that shows in `focused` against what lies beneath it; 0 when
    // none shows.
    Q_INVOKABLE double focusRingRatio(QQuickItem *focused) const;
    // Gives the application a desktop palette by name ("light", "dark", "adwaita",
    // "adwaita-dark"); false when there is none of that name.
    Q_INVOKABLE bool usePalette(const QString &name);
    Q_INVOKABLE QStringList paletteNames() const;

    // Lets the window manager build its windows with the engine `item` belongs to, as the shell
    // does with the application's engine.
    Q_INVOKABLE void hostWindows(QQuickItem *item);
    // The view inside the window manager's settings window; null while it is closed.
    Q_INVOKABLE QQuickItem *settingsWindowContent() const;
    // The window manager's first-run window (a QQuickWindow: close() closes it); null while closed.
    Q_INVOKABLE QObject *onboardingWindow() const;
    // The views inside the window manager's first-run and About windows; null while closed.
    Q_INVOKABLE QQuickItem *onboardingWindowContent() const;
    Q_INVOKABLE QQuickItem *aboutWindowContent() const;

    // The texts of a laid-out view that do not fit (TextFitInspector), one line each.
    Q_INVOKABLE QStringList textFitProblems(QQuickItem *view) const;

private:
    void addRecord(const QString &fileName, const QString &behavior);

    QString m_root;
    int m_folders = 0;
    int m_records = 0;
    LoopbackHttpServer *m_updateFeed = nullptr;
    UpdateController *m_updateController = nullptr;
    QStringList m_accessRequests;
    std::unique_ptr<fs::FaultInjectingFileSystem> m_refusingFileSystem;
    // Owned by the application, so it goes while the application still exists.
    QPointer<FakeNotificationServer> m_notificationServer;
    QPointer<FakeFileManager> m_fileManager;
};

} // namespace velmora::test
