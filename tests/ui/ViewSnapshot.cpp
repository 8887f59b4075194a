// ui_snapshot: renders one view of the Velmora QML module to a PNG, on the offscreen platform, so
// views can be looked at as a user would see them, light and dark, at 1x and 2x.
//
// usage: ui_snapshot [--dark | --palette NAME] [--scale N] [--width W] [--height H] [--wait MS]
//                    [--language L] OUT.png QML
//   QML      a snippet such as 'PopoverView {}' (QtQuick, QtQuick.Controls, Velmora and VelmoraTest
//            are imported), or the path of a .qml file
//   --palette  light, dark, adwaita or adwaita-dark (--dark is dark)
//   --width/--height  the window's size; by default the view's implicit size
//   --wait   milliseconds to let bindings, animations and thumbnails settle (default 400)
//   --language  one of translations/LINGUAS ("de", "ja", ...): the view in that language
// The state is a fresh temporary one (VELMORA_UI_SEED seeds stored files); the snippet can add to
// it through UiTestSupport, e.g. 'PopoverView { Component.onCompleted: UiTestSupport.addRecords(10) }'.
#include "ui/UiTestEnvironment.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

int main(int argc, char **argv)
{
    // The scale must be known before the application exists.
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--scale") == 0)
            qputenv("QT_SCALE_FACTOR", argv[i + 1]);

    const velmora::test::UiTestEnvironment environment;
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("dark"), QStringLiteral("Use a dark desktop palette.")});
    parser.addOption({QStringLiteral("palette"), QStringLiteral("light, dark, adwaita or adwaita-dark."),
        QStringLiteral("NAME"), QStringLiteral("light")});
    parser.addOption({QStringLiteral("scale"), QStringLiteral("Device pixel ratio."), QStringLiteral("N")});
    parser.addOption({QStringLiteral("width"), QStringLiteral("Window width."), QStringLiteral("W")});
    parser.addOption({QStringLiteral("height"), QStringLiteral("Window height."), QStringLiteral("H")});
    parser.addOption({QStringLiteral("wait"), QStringLiteral("Milliseconds to settle."), QStringLiteral("MS"),
        QStringLiteral("400")});
    parser.addOption({QStringLiteral("language"), QStringLiteral("The language of the view (default English)."),
        QStringLiteral("L")});
    parser.addPositionalArgument(QStringLiteral("out"), QStringLiteral("The PNG to write."));
    parser.addPositionalArgument(QStringLiteral("qml"), QStringLiteral("A QML snippet or file."));
    parser.process(app);
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 2)
        parser.showHelp(2);

    const QString paletteName =
        parser.isSet(QStringLiteral("dark")) ? QStringLiteral("dark") : parser.value(QStringLiteral("palette"));
    const auto palette = velmora::test::UiTestEnvironment::palette(paletteName);
    if (!palette) {
        std::fprintf(stderr, "ui_snapshot: no palette %s\n", qPrintable(paletteName));
        return 2;
    }
    QApplication::setPalette(*palette);

    velmora::test::UiTestEnvironment::useLanguage(parser.value(QStringLiteral("language")));
    QQmlEngine engine;
    environment.prepare(engine);
    QByteArray source;
    if (arguments[1].endsWith(QLatin1String(".qml"))) {
        QFile file(arguments[1]);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "ui_snapshot: cannot read %s\n", qPrintable(arguments[1]));
            return 1;
        }
        source = file.readAll();
    } else {
        source = "import QtQuick\nimport QtQuick.Controls\nimport Velmora\nimport VelmoraTest\n"
            + arguments[1].toUtf8() + "\n";
    }
    QQmlComponent component(&engine);
    component.setData(source, QUrl::fromLocalFile(environment.root() + QStringLiteral("/snapshot.qml")));
    std::unique_ptr<QObject> object(component.create());
    auto *view = qobject_cast<QQuickItem *>(object.get());
    if (!view) {
        std::fprintf(stderr, "ui_snapshot: %s\n", qPrintable(component.errorString()));
        return 1;
    }

    QQuickWindow window;
    window.setColor(QApplication::palette().color(QPalette::Window));
    view->setParentItem(window.contentItem());
    const auto size = [&] {
        const int width = parser.value(QStringLiteral("width")).toInt();
        const int height = parser.value(QStringLiteral("height")).toInt();
        return QSize(width > 0 ? width : int(std::ceil(view->implicitWidth())),
            height > 0 ? height : int(std::ceil(view->implicitHeight())));
    };
    window.resize(size());
    view->setSize(window.size());
    window.show();
    // Looked at as the active window, so keyboard focus shows.
    window.requestActivate();

    int status = 0;
    QTimer::singleShot(parser.value(QStringLiteral("wait")).toInt(), &app, [&] {
        // The implicit height may have grown meanwhile (thumbnails, records).
        window.resize(size());
        view->setSize(window.size());
        QTimer::singleShot(50, &app, [&] {
            const QImage image = window.grabWindow();
            if (image.isNull() || !image.save(arguments[0], "PNG")) {
                std::fprintf(stderr, "ui_snapshot: cannot write %s\n", qPrintable(arguments[0]));
                status = 1;
            }
            app.quit();
        });
    });
    app.exec();
    return status;
}
