// velmora: the tray application. A QApplication (the tray's menu is a widget), then the shell.
#include "app/CommandLine.h"
#include "app/DataFolderLock.h"
#include "app/Shell.h"
#include "app/SingleInstance.h"
#include "app/TerminationSignals.h"
#include "app/Translations.h"
#include "platform/desktop/ApplicationID.h"
#include "core/AppDirectories.h"
#include "platform/desktop/DesktopSession.h"

#include <QApplication>
#include <QCoreApplication>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {

// The exit status without a desktop session (make run reports it as a plain message).
constexpr int kNoDesktopSession = 3;
// The exit status when another Velmora, in another session, holds the data folder.
constexpr int kDataFolderInUse = 4;

void printLine(const QString &text)
{
    std::fputs(("velmora: " + text + u'\n').toLocal8Bit().constData(), stderr);
}

} // namespace

int main(int argc, char **argv)
{
    // --version and --help answer on a console without any display.
    const velmora::CommandLine::Parsed command =
        velmora::CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    switch (command.action) {
    case velmora::CommandLine::Action::showVersion:
        std::fputs(velmora::CommandLine::versionText().toLocal8Bit().constData(), stdout);
        return 0;
    case velmora::CommandLine::Action::showHelp:
        std::fputs(velmora::CommandLine::helpText().toLocal8Bit().constData(), stdout);
        return 0;
    case velmora::CommandLine::Action::fail:
        std::fprintf(stderr, "velmora: %s\nTry 'velmora --help'.\n", command.error.toLocal8Bit().constData());
        return velmora::CommandLine::usageErrorStatus;
    case velmora::CommandLine::Action::run:
        break;
    }

    if (!velmora::desktop::DesktopSession::isAvailable()) {
        std::fputs("velmora: Velmora needs a desktop session (no X11 or Wayland display was found).\n", stderr);
        return kNoDesktopSession;
    }
    if (const QByteArray platform = velmora::desktop::DesktopSession::preferredPlatform(); !platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
    QApplication::setApplicationName(QStringLiteral("velmora"));
    // The installed desktop entry, app.velmora.Velmora.desktop: the Wayland app id, so the
    // compositor shows the entry's name and icon for Velmora's windows.
    QApplication::setDesktopFileName(velmora::desktop::ApplicationID::value());
    QApplication app(argc, argv);
    velmora::Translations::installForEnvironment();
    QApplication::setQuitOnLastWindowClosed(false);
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    // A tray utility's small views draw well in software: no OpenGL driver is loaded (on machines
    // without a GPU driver, Mesa's llvmpipe alone is some 70 MB resident) and nothing wakes a GPU.
    // The views are tested with the same renderer. QT_QUICK_BACKEND still chooses another.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    // Files travel as file URLs that name their bytes, relative ones taken against this start's
    // working directory (the running Velmora has another).
    QList<QUrl> files;
    if (!command.files.empty()) {
        const std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
        files = velmora::CommandLine::fileURLs(command.files, cwd ? cwd.get() : "/");
    }

    velmora::SingleInstance instance;
    switch (instance.claim(files)) {
    case velmora::SingleInstance::Claim::activated:
        return 0;
    case velmora::SingleInstance::Claim::unanswered:
        std::fputs("velmora: Velmora is already running but does not answer.\n", stderr);
        return 1;
    case velmora::SingleInstance::Claim::primary:
    case velmora::SingleInstance::Claim::noBus:
        break;
    }

    // One Velmora per data folder, too: another session's would write over this one's stores.
    const QString dataFolder = velmora::AppDirectories::dataDirectory();
    const velmora::DataFolderLock dataFolderLock(dataFolder);
    switch (dataFolderLock.status()) {
    case velmora::DataFolderLock::Status::held:
        break;
    case velmora::DataFolderLock::Status::heldElsewhere:
        printLine(dataFolderLock.owner() > 0
                ? QCoreApplication::translate("main",
                      "Another Velmora (process %1) is using the data folder %2, perhaps in another "
                      "session. Quit it first.")
                      .arg(QString::number(dataFolderLock.owner()), dataFolder)
                : QCoreApplication::translate("main",
                      "Another Velmora is using the data folder %1, perhaps in another session. Quit it first.")
                      .arg(dataFolder));
        return kDataFolderInUse;
    case velmora::DataFolderLock::Status::unavailable:
        // Saving will fail too, and the notice will say so; Velmora still runs.
        printLine(QCoreApplication::translate("main",
            "The data folder %1 cannot be locked (%2), so another Velmora using it would go unnoticed.")
                .arg(dataFolder, QString::fromStdString(dataFolderLock.error().message())));
        break;
    }

    velmora::Shell shell;
    QObject::connect(&instance, &velmora::SingleInstance::activationRequested, &shell, &velmora::Shell::reopen);
    QObject::connect(&instance, &velmora::SingleInstance::openRequested, &shell, &velmora::Shell::open);
    velmora::TerminationSignals termination;
    QObject::connect(&termination, &velmora::TerminationSignals::received, &shell, &velmora::Shell::quit);
    shell.launch();
    // Started to open files: they go to Quick Drop as a later start's would.
    if (!files.isEmpty())
        shell.open(files);
    return app.exec();
}
