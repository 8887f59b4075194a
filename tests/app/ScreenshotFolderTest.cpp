/*
 * Checks which folder is taken as the one where screenshots land, and where that answer came from.
 * A table of made-up environments is passed to find(), which covers desktops, settings files and
 * folders that the test machine need not have. A last test goes through current(), which gathers
 * the same facts from real environment variables and a real settings file in a temporary home.
 */
#include "app/ScreenshotFolder.h"

#include "support/FileContents.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TemporaryFolder.h"

#include <QSet>

#include <gtest/gtest.h>

#include <filesystem>

using velmora::ScreenshotFolder;
using Source = ScreenshotFolder::Source;

namespace {

// One made-up environment with the answer expected for it. The defaults describe a home with
// English folder names, no settings files and no existing Screenshots folder, so a case names only
// what differs. Designated initializers must follow the order of declaration, so moving a field
// here means reordering the cases that name it.
struct Case
{
    const char *name;
    QStringList desktops;
    QString spectaclerc {};
    QString screenshooterrc {};
    // Cases that leave this at 0 include two on KDE: the old Spectacle key and the remote save
    // location.
    int kdeSessionVersion = 0;
    QString pictures = QStringLiteral("/home/u/Pictures");
    // The paths that isFolder reports as existing. It is empty by default, so many cases expect a
    // path that does not exist, which is right for a folder named by the desktop's settings.
    QSet<QString> folders {};
    QString gnomeName = QStringLiteral("Screenshots");
    QString desktop = QStringLiteral("/home/u/Desktop");
    QString expectedPath;
    Source expectedSource;
};

TEST(ScreenshotFolderTest, FollowsTheDesktopsSettingsElseScreenshotsInPicturesElseTheDesktop)
{
    const QString plasma5 = QStringLiteral("[General]\nlaunchAction=TakeFullscreenScreenshot\n\n"
                                           "[Save]\ndefaultSaveLocation=file:///home/u/Shots/\n");
    const Case cases[] = {
        {.name = "GNOME saves to Screenshots in Pictures, made with the first screenshot",
            .desktops = {"GNOME"},
            .expectedPath = "/home/u/Pictures/Screenshots",
            .expectedSource = Source::desktopSettings},
        {.name = "GNOME in German: translated folder inside the localised Pictures folder",
            .desktops = {"UBUNTU", "GNOME"},
            .pictures = "/home/u/Bilder",
            .gnomeName = "Bildschirmfotos",
            .expectedPath = "/home/u/Bilder/Bildschirmfotos",
            .expectedSource = Source::desktopSettings},
        {.name = "GNOME without a Pictures folder uses the home folder, as GLib does",
            .desktops = {"GNOME"},
            .pictures = "",
            .expectedPath = "/home/u/Screenshots",
            .expectedSource = Source::desktopSettings},
        {.name = "Plasma 5 (Spectacle 22.12): [Save] defaultSaveLocation",
            .desktops = {"KDE"},
            .spectaclerc = plasma5,
            .kdeSessionVersion = 5,
            .expectedPath = "/home/u/Shots",
            .expectedSource = Source::desktopSettings},
        {.name = "Plasma 6: [ImageSave] imageSaveLocation wins over the older key",
            .desktops = {"KDE"},
            .spectaclerc = plasma5 + "\n[ImageSave]\nimageSaveLocation=file:///home/u/My%20Shots/\n",
            .kdeSessionVersion = 6,
            .expectedPath = "/home/u/My Shots",
            .expectedSource = Source::desktopSettings},
        {.name = "old Spectacle: [General] default-save-location with $HOME expanded",
            .desktops = {"KDE"},
            .spectaclerc = "[General]\ndefault-save-location[$e]=$HOME/Captures/\n",
            .expectedPath = "/home/u/Captures",
            .expectedSource = Source::desktopSettings},
        {.name = "an entry for one language is not the entry",
            .desktops = {"KDE"},
            .spectaclerc = "[ImageSave]\nimageSaveLocation[de]=file:///home/u/Bilder/\n",
            .kdeSessionVersion = 5,
            .expectedPath = "/home/u/Pictures",
            .expectedSource = Source::desktopSettings},
        {.name = "Plasma 5 without settings: Spectacle saves to Pictures",
            .desktops = {"KDE"},
            .kdeSessionVersion = 5,
            .expectedPath = "/home/u/Pictures",
            .expectedSource = Source::desktopSettings},
        {.name = "Plasma 6 without settings: Spectacle saves to Screenshots in Pictures",
            .desktops = {"KDE"},
            .kdeSessionVersion = 6,
            .expectedPath = "/home/u/Pictures/Screenshots",
            .expectedSource = Source::desktopSettings},
        {.name = "a remote save location cannot be watched: the fallbacks",
            .desktops = {"KDE"},
            .spectaclerc = "[ImageSave]\nimageSaveLocation=smb://server/shots/\n",
            .folders = {"/home/u/Pictures/Screenshots"},
            .expectedPath = "/home/u/Pictures/Screenshots",
            .expectedSource = Source::picturesScreenshots},
        {.name = "XFCE: screenshot_dir",
            .desktops = {"XFCE"},
            .screenshooterrc = "delay=0\nscreenshot_dir=file:///home/u/Captures\naction=1\n",
            .expectedPath = "/home/u/Captures",
            .expectedSource = Source::desktopSettings},
        {.name = "XFCE without settings: the Pictures folder",
            .desktops = {"XFCE"},
            .expectedPath = "/home/u/Pictures",
            .expectedSource = Source::desktopSettings},
        {.name = "another desktop: Screenshots in Pictures when it exists",
            .desktops = {"X-CINNAMON"},
            .folders = {"/home/u/Pictures/Screenshots"},
            .expectedPath = "/home/u/Pictures/Screenshots",
            .expectedSource = Source::picturesScreenshots},
        {.name = "no desktop and no Screenshots folder: the Desktop",
            .desktops = {},
            .expectedPath = "/home/u/Desktop",
            .expectedSource = Source::desktopFolder},
        {.name = "no desktop folder known either: ~/Desktop",
            .desktops = {},
            .pictures = "",
            .desktop = "",
            .expectedPath = "/home/u/Desktop",
            .expectedSource = Source::desktopFolder},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Everything that differs between machines is filled in here, and isFolder answers from
        // the case's set instead of the disk. It refers to the case and does not copy it, which
        // holds because the environment ends with this round of the loop.
        ScreenshotFolder::Environment environment {.desktops = c.desktops,
            .kdeSessionVersion = c.kdeSessionVersion,
            .homeFolder = "/home/u",
            .picturesFolder = c.pictures,
            .desktopFolder = c.desktop,
            .spectacleSettings = c.spectaclerc,
            .screenshooterSettings = c.screenshooterrc,
            .gnomeScreenshotsName = c.gnomeName,
            .isFolder = [&](const QString &path) { return c.folders.contains(path); }};
        const ScreenshotFolder folder = ScreenshotFolder::find(environment);
        // Compared as std::string so that a failure prints readable text.
        EXPECT_EQ(folder.path.toStdString(), c.expectedPath.toStdString());
        EXPECT_EQ(folder.source, c.expectedSource);
        // Only a folder that comes from the desktop's settings may be absent, since the desktop
        // may make it with the first screenshot. Screenshots in Pictures, by contrast, is chosen
        // because it was found to exist.
        EXPECT_EQ(folder.mayBeMissing(), c.expectedSource == Source::desktopSettings);
    }
}

TEST(ScreenshotFolderTest, CurrentEnvironmentReadsSpectaclesSettingsFile)
{
    velmora::test::TemporaryFolder home;
    std::filesystem::create_directories(home / ".config");
    // The [$e] mark asks for variables in the value to be expanded. C++ leaves $HOME in the string
    // as it is, so the reader of the file has to replace it with the temporary home.
    velmora::test::writeText(
        home / ".config/spectaclerc", "[ImageSave]\nimageSaveLocation[$e]=$HOME/Shots/\n");
    velmora::test::ScopedEnvironmentVariable homeVariable("HOME", home.path());
    // Without a value, the config folder is .config in the home folder, where the file was just
    // written. A value inherited from the session would lead to the user's real settings.
    velmora::test::ScopedEnvironmentVariable config("XDG_CONFIG_HOME", std::nullopt);
    velmora::test::ScopedEnvironmentVariable desktop("XDG_CURRENT_DESKTOP", "KDE");

    const ScreenshotFolder folder = ScreenshotFolder::current();
    // The Shots folder was never created, yet its path is returned and mayBeMissing() says so.
    EXPECT_EQ(folder.path.toStdString(), home / "Shots");
    EXPECT_EQ(folder.name(), QStringLiteral("Shots"));
    EXPECT_TRUE(folder.mayBeMissing());
}

} // namespace
