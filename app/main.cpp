// velmora: the tray application. A QApplication (the tray's menu is a widget), then the shell.
#include "app/Shell.h"
#include "app/SingleInstance.h"
#include "app/TerminationSignals.h"
#include "platform/desktop/DesktopSession.h"

#include <QApplication>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {

// The exit status without a desktop session (make run reports it as a plain message).
constexpr int kNoDesktopSession = 3;

} // namespace

int main(int argc, char **argv)
{
    if (!velmora::desktop::DesktopSession::isAvailable()) {
        std::fputs("velmora: Velmora needs a desktop session (no X11 or Wayland display was found).\n", stderr);
        return kNoDesktopSession;
    }
    QApplication::setApplicationName(QStringLiteral("velmora"));
    QApplication::setDesktopFileName(QStringLiteral("velmora"));
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    // A tray utility's small views draw well in software: no OpenGL driver is loaded (on machines
    // without a GPU driver, Mesa's llvmpipe alone is some 70 MB resident) and nothing wakes a GPU.
    // The views are tested with the same renderer. QT_QUICK_BACKEND still chooses another.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    velmora::SingleInstance instance;
    switch (instance.claim()) {
    case velmora::SingleInstance::Claim::activated:
        return 0;
    case velmora::SingleInstance::Claim::unanswered:
        std::fputs("velmora: Velmora is already running but does not answer.\n", stderr);
        return 1;
    case velmora::SingleInstance::Claim::primary:
    case velmora::SingleInstance::Claim::noBus:
        break;
    }

    velmora::Shell shell;
    QObject::connect(&instance, &velmora::SingleInstance::activationRequested, &shell, &velmora::Shell::reopen);
    velmora::TerminationSignals termination;
    QObject::connect(&termination, &velmora::TerminationSignals::received, &shell, &velmora::Shell::quit);
    shell.launch();
    return app.exec();
}
