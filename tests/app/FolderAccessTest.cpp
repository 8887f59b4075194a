/*
 * Checks how folders are tested for access, looked up, chosen by the user and opened in the
 * desktop's settings. Access checks run on a temporary folder, with listing errors injected
 * underneath. The dialog tests plan their answer before they open the dialog, since the call that
 * opens it returns only once the dialog has closed. The settings tests replace PATH and the
 * desktop's name for their own scope, then wait for a trace left by the started program or by a
 * fake file manager.
 */
#include "app/FolderAccess.h"

#include "platform/desktop/FakeFileManager.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/FileContents.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TemporaryFolder.h"

#include <QApplication>
#include <QFileDialog>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace FolderAccess = velmora::FolderAccess;
using velmora::test::ScopedEnvironmentVariable;
using velmora::test::TemporaryFolder;

namespace {

// Runs `answer` on the open dialog as soon as it shows.
void whenDialogShows(std::function<void(QFileDialog *)> answer)
{
    // The caller is about to block in a modal dialog, whose nested event loop is what drives this
    // timer. It must therefore be started before the dialog is opened.
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        // With no modal widget, or one that is not a file dialog, the cast gives null and the next
        // tick tries again 10 ms later.
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            // Stopped before the answer runs, so that a further tick cannot answer the same dialog
            // twice. Deletion is deferred because this code is running inside the timer's own
            // signal.
            poll->stop();
            poll->deleteLater();
            answer(dialog);
        }
    });
    poll->start();
}

TEST(FolderAccessTest, RequestTellsAReadableAMissingAndAnUnreadableFolderApart)
{
    using Access = FolderAccess::Access;
    using Operation = velmora::fs::FaultInjectingFileSystem::Operation;
    TemporaryFolder folder;
    velmora::test::writeText(folder / "file.png", "x");
    std::filesystem::create_directories(folder / "locked");
    const struct
    {
        std::string path;
        bool createIfMissing;
        int listingError; // fails the listing with this errno (0: the real one)
        // What the request must report: a path that is absent or is no folder counts as missing,
        // while a folder that exists but fails to list counts as unreadable, whichever errno it
        // fails with.
        Access access;
    } cases[] = {
        {folder.path(), false, 0, Access::readable},
        {folder / "missing", false, 0, Access::missing},
        {folder / "missing/deeper", false, 0, Access::missing},
        // A file where the folder was is no folder either.
        {folder / "file.png", false, 0, Access::missing},
        // Root reads every folder, so the refusal comes from the file system under the check.
        {folder / "locked", false, EACCES, Access::unreadable},
        {folder / "locked", false, EIO, Access::unreadable},
        // A folder a screenshot tool makes only with its first screenshot: made, with its parents.
        {folder / "Pictures/Screenshots", true, 0, Access::readable},
        {folder / "file.png", true, 0, Access::missing},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.listingError));
        // A new one for each case, so that an injected failure does not carry over into the next.
        velmora::fs::FaultInjectingFileSystem fileSystem;
        if (c.listingError != 0)
            fileSystem.failAlways(Operation::listFolder, c.listingError);
        QFuture<Access> answer =
            FolderAccess::request(QString::fromStdString(c.path), c.createIfMissing, fileSystem);
        // This blocks without running the event loop, so the answer must not depend on events
        // delivered to this thread.
        answer.waitForFinished();
        EXPECT_EQ(answer.result(), c.access);
    }
    // Two cases asked about this path without createIfMissing, and asking alone must leave nothing
    // behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

TEST(FolderAccessTest, StandardFoldersComeFromUserDirsOrTheHomeFolder)
{
    TemporaryFolder home;
    ScopedEnvironmentVariable homeVariable("HOME", home.path());
    ScopedEnvironmentVariable config("XDG_CONFIG_HOME", home / "config");
    // There is no user-dirs.dirs yet, so the English names inside the home folder apply.
    EXPECT_EQ(FolderAccess::desktopPath(), QString::fromStdString(home / "Desktop"));
    EXPECT_EQ(FolderAccess::downloadsPath(), QString::fromStdString(home / "Downloads"));

    std::filesystem::create_directories(home / "config");
    // Written between two lookups in the same process, so the second pair of checks also shows
    // that the first answers were not kept. One entry needs $HOME expanded, the other is absolute
    // and is taken as it stands. Neither folder exists on disk.
    velmora::test::writeText(home / "config/user-dirs.dirs",
        "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_DOWNLOAD_DIR=\"/data/Téléchargements\"\n");
    EXPECT_EQ(FolderAccess::desktopPath(), QString::fromStdString(home / "Schreibtisch"));
    EXPECT_EQ(FolderAccess::downloadsPath(), QStringLiteral("/data/Téléchargements"));
}

TEST(FolderAccessTest, ChooseImagesOffersTheFiveFormatsAndCancelGivesNothing)
{
    // An empty result alone would also come from a call that never opened a dialog, so the answer
    // records that it ran.
    bool shown = false;
    whenDialogShows([&](QFileDialog *dialog) {
        shown = true;
        EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Compress"));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(dialog->nameFilters(), FolderAccess::imageNameFilters());
        dialog->reject();
    });
    EXPECT_TRUE(FolderAccess::chooseImages().isEmpty());
    EXPECT_TRUE(shown);

    const QString all = FolderAccess::imageNameFilters().first();
    // The character after the pattern must be a blank or the closing bracket, so that a longer
    // pattern does not pass for a shorter one: "*.TIFF" does not count as "*.TIF".
    for (const char *pattern :
        {"*.png", "*.PNG", "*.jpg", "*.JPEG", "*.webp", "*.WEBP", "*.heic", "*.HEIC", "*.tiff", "*.TIF"})
        EXPECT_TRUE(all.contains(QLatin1String(pattern) + QLatin1Char(' '))
            || all.contains(QLatin1String(pattern) + QLatin1Char(')')))
            << pattern << " in " << all.toStdString();
}

TEST(FolderAccessTest, ChooseFolderGivesTheChosenFolder)
{
    TemporaryFolder parent;
    std::filesystem::create_directory(parent / "Shots");
    const QString shots = QString::fromStdString(parent / "Shots");
    whenDialogShows([&](QFileDialog *dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Choose a folder for Velmora to watch"));
        EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Watch Folder"));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
        EXPECT_FALSE(dialog->testOption(QFileDialog::ReadOnly)) << "new folders may be created";
        dialog->setDirectory(shots); // with nothing selected inside, the open folder is the choice
        // accept() is protected in QFileDialog but public in QDialog. As it is virtual, the call
        // through the base class still reaches the file dialog's own version.
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept, which checks the selection
    });
    EXPECT_EQ(FolderAccess::chooseFolder(), shots);

    // Cancelling gives no value at all, which callers can tell from a chosen path.
    whenDialogShows([](QFileDialog *dialog) { dialog->reject(); });
    EXPECT_EQ(FolderAccess::chooseFolder(), std::nullopt);
}

// A settings program of the test's own on PATH records how it was started.
TEST(FolderAccessTest, PrivacySettingsOpenTheDesktopsSettingsApplication)
{
    TemporaryFolder bin;
    const struct
    {
        const char *desktop;
        const char *program;
        const char *arguments;
    } cases[] = {
        {"ubuntu:GNOME", "gnome-control-center", "applications\n"},
        {"KDE", "systemsettings", ""},
    };
    // The system folders stay on the path because the script below runs mv.
    ScopedEnvironmentVariable path("PATH", bin.path() + ":/usr/bin:/bin"); // ours come first
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desktop);
        // Named after the program, so that the record of one case cannot satisfy the wait of the
        // next.
        const std::string record = bin / (std::string(c.program) + ".started");
        // The script writes one argument per line to a ".part" file and then renames it, so the
        // record appears only when complete; otherwise the wait below could end on a half-written
        // file. Started with "applications" it leaves "applications\n", and without arguments an
        // empty file.
        velmora::test::writeText(bin / c.program,
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record + ".part'\nmv '"
                + record + ".part' '" + record + "'\n");
        std::filesystem::permissions(bin / c.program, std::filesystem::perms::owner_all);
        ScopedEnvironmentVariable current("XDG_CURRENT_DESKTOP", c.desktop);
        FolderAccess::openPrivacySettings(QStringLiteral("/home/me/Shots"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(record); }, 5000));
        EXPECT_EQ(velmora::test::readText(record), c.arguments);
    }
}

// No desktop settings program is reachable (PATH is empty): the folder is shown in its parent.
TEST(FolderAccessTest, PrivacySettingsFallBackToTheFileManager)
{
    TemporaryFolder emptyPath;
    ScopedEnvironmentVariable path("PATH", emptyPath.path());
    velmora::test::FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.isRegistered());
    for (const char *desktop : {"", "GNOME", "KDE"}) {
        SCOPED_TRACE(desktop);
        ScopedEnvironmentVariable current("XDG_CURRENT_DESKTOP", desktop);
        // The list of shown items grows over the loop, so each round waits for it to become longer
        // than it was and then looks at the last entry.
        const qsizetype before = fileManager.shownItems().size();
        FolderAccess::openPrivacySettings(QStringLiteral("/home/me/Private Shots/"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return fileManager.shownItems().size() > before; }, 5000));
        EXPECT_EQ(
            fileManager.shownItems().last(), QStringList {QStringLiteral("file:///home/me/Private%20Shots")});
    }
}

} // namespace
