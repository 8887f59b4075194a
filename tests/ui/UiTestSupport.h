#pragma once

#include <QObject>
#include <QString>

namespace velmora::test {

// What the view tests and snapshots ask of the test harness, from QML (import VelmoraTest): real
// files in temporary folders and real outcomes recorded by the application state.
class UiTestSupport : public QObject
{
    Q_OBJECT

public:
    explicit UiTestSupport(QString root, QObject *parent = nullptr);

    // A new, empty folder under the test's temporary root.
    Q_INVOKABLE QString temporaryFolder();
    // Records `count` compressed outcomes with AppState.handle (newest last), each with a real
    // PNG output file in a temporary folder, 1,000,000 bytes saved down to 380,000, with the given
    // behaviour ("replaceOriginal", "subfolder", "suffix") and a rule that neither copies nor
    // notifies. File names are "Screenshot 1.png", "Screenshot 2.png", ...
    Q_INVOKABLE void addRecords(int count, const QString &behavior = QStringLiteral("suffix"));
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

private:
    QString m_root;
    int m_folders = 0;
    int m_records = 0;
};

} // namespace velmora::test
