// ui_view_host: shows views of the Velmora QML module, each in a window of its own on a real
// display, until its standard input closes - for the accessibility-tree test, which reads them
// over AT-SPI (run-accessibility-test).
//
// usage: ui_view_host NAME=QML...
//   NAME   the window's title
//   QML    a snippet such as 'PopoverView {}' (QtQuick, QtQuick.Controls, Velmora and VelmoraTest
//          are imported); the state is a fresh temporary one, as for ui_snapshot
// Prints "ready" once every window is shown and has settled.
#include "ui/UiTestEnvironment.h"

#include <QApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

int main(int argc, char **argv)
{
    const velmora::test::UiTestEnvironment environment;
    // A real display, which the test started; the environment's offscreen platform would not
    // reach AT-SPI.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setPalette(velmora::test::UiTestEnvironment::lightPalette());

    QQmlEngine engine;
    environment.prepare(engine);
    std::vector<std::unique_ptr<QQuickWindow>> windows;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        if (equals <= 0) {
            std::fprintf(stderr, "ui_view_host: expected NAME=QML, got %s\n", argv[i]);
            return 2;
        }
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Velmora\nimport VelmoraTest\n"
                + argument.mid(equals + 1).toUtf8() + "\n",
            QUrl::fromLocalFile(environment.root() + QStringLiteral("/view%1.qml").arg(i)));
        auto *view = qobject_cast<QQuickItem *>(component.create());
        if (!view) {
            std::fprintf(stderr, "ui_view_host: %s\n", qPrintable(component.errorString()));
            return 1;
        }
        auto window = std::make_unique<QQuickWindow>();
        window->setTitle(argument.left(equals));
        window->setColor(QApplication::palette().color(QPalette::Window));
        view->setParent(window.get());
        view->setParentItem(window->contentItem());
        // A given size stays; otherwise the window follows the view's implicit size (records and
        // notices added as the view is built make it grow).
        const bool sized = view->width() > 0 && view->height() > 0;
        QQuickWindow *shown = window.get();
        const auto fit = [view, shown, sized] {
            const QSize size = sized ? QSize(int(view->width()), int(view->height()))
                                     : QSize(std::max(1, int(view->implicitWidth())), std::max(1, int(view->implicitHeight())));
            shown->resize(size);
            view->setSize(size);
        };
        if (!sized) {
            QObject::connect(view, &QQuickItem::implicitWidthChanged, shown, fit);
            QObject::connect(view, &QQuickItem::implicitHeightChanged, shown, fit);
        }
        fit();
        window->show();
        windows.push_back(std::move(window));
    }

    // Ends when the test closes our standard input.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    QTimer::singleShot(1500, &app, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    return app.exec();
}
