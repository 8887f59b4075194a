// velmora-shell-stall: the shell in this process, on a desktop session (bench/shell-measure sets one
// up), with the popover open while many small images land at once in a watched folder. Prints one
// JSON line: how many files, how many were recorded, how many outputs exist, the longest stall of
// the GUI thread (the largest lateness of a 2 ms timer) and how long processing took.
//   velmora-shell-stall WATCHED_FOLDER STAGING_FOLDER [COUNT]
// STAGING_FOLDER must be on the watched folder's file system: the files are written there first and
// then renamed into place one right after the other.
#include "app/AppState.h"
#include "app/Shell.h"
#include "app/StatusItemController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {

// A 64 x 48 image of noise from 16 colours, stored without compression: every encoder shrinks it.
void writeImage(const QString &path, quint32 seed)
{
    QImage image(64, 48, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(int(random.bounded(16)) * 16, int(random.bounded(16)) * 16, 128));
    }
    image.save(path, "PNG", 100);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication::setApplicationName(QStringLiteral("velmora"));
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); // as the application draws
    if (argc < 3) {
        std::fputs("usage: velmora-shell-stall WATCHED_FOLDER STAGING_FOLDER [COUNT]\n", stderr);
        return 2;
    }
    const QString watched = QString::fromLocal8Bit(argv[1]);
    const QString staging = QString::fromLocal8Bit(argv[2]);
    const int count = argc > 3 ? std::atoi(argv[3]) : 1000;

    velmora::Shell shell;
    shell.launch();
    velmora::AppState &state = velmora::AppState::shared();

    // The images, written beforehand.
    QDir().mkpath(staging);
    for (int i = 0; i < count; ++i)
        writeImage(staging + QStringLiteral("/shot %1.png").arg(i), quint32(i + 1));

    qint64 longestStallNs = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(2);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestStallNs = std::max(longestStallNs, sinceTick.nsecsElapsed() - 2'000'000);
        sinceTick.restart();
    });

    QElapsedTimer processing;
    QThread *mover = nullptr;
    QTimer::singleShot(1500, [&] {
        shell.statusItem()->showPopover(true);
        QTimer::singleShot(1000, [&] {
            sinceTick.start();
            ticker.start();
            processing.start();
            // All at once, from another thread, as a copy of many files would land.
            mover = QThread::create([&] {
                for (int i = 0; i < count; ++i) {
                    const QString name = QStringLiteral("/shot %1.png").arg(i);
                    QDir().rename(staging + name, watched + name);
                }
            });
            mover->start();
        });
    });

    QTimer done;
    done.setInterval(50);
    qint64 finishedMs = -1;
    QObject::connect(&done, &QTimer::timeout, [&] {
        if (processing.isValid() && state.stats().totalImages >= count && finishedMs < 0) {
            finishedMs = processing.elapsed();
            ticker.stop();
            // A while longer: a file processed twice would show up now.
            QTimer::singleShot(2000, [&] { QCoreApplication::exit(0); });
        }
    });
    done.start();
    QTimer::singleShot(900'000, [] { QCoreApplication::exit(1); });
    const int status = app.exec();
    if (mover) {
        mover->wait();
        delete mover;
    }

    const QStringList outputs = QDir(watched).entryList({QStringLiteral("*-min*.png")}, QDir::Files);
    const QStringList all = QDir(watched).entryList(QDir::Files | QDir::Hidden);
    std::printf("{\"files\": %d, \"recorded\": %lld, \"outputs\": %lld, \"filesInFolder\": %lld, "
                "\"longestStallMs\": %.1f, \"processingSeconds\": %.1f}\n",
        count, static_cast<long long>(state.stats().totalImages), static_cast<long long>(outputs.size()),
        static_cast<long long>(all.size()), double(longestStallNs) / 1e6, double(finishedMs) / 1000);
    return status;
}
