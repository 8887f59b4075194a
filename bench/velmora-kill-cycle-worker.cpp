// velmora-kill-cycle-worker: the application state with its stores, ledger, file processor and
// watch pipeline - everything of Velmora but its windows - watching one folder that replaces
// originals, for bench/kill-cycles, which kills it at random moments and starts it again.
//   velmora-kill-cycle-worker DATA_FOLDER WATCHED_FOLDER
// Prints "ready" once it watches (a start puts right what the last kill cut short first, as the
// application does); on SIGTERM it quits the way "Quit Velmora" does.
#include "app/AppState.h"

#include <QGuiApplication>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

std::atomic<bool> terminated {false};

void onTerminate(int)
{
    terminated = true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: velmora-kill-cycle-worker DATA_FOLDER WATCHED_FOLDER\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    velmora::AppState state(velmora::AppState::Options {.dataDirectory = QString::fromLocal8Bit(argv[1])});
    const QString folder = QString::fromLocal8Bit(argv[2]);
    if (state.config().rules.isEmpty()) {
        state.addRule(velmora::FolderRule {.path = folder,
            .minimumFileSizeKB = 0,
            .outputBehavior = velmora::OutputBehavior::replaceOriginal});
    }
    state.start();
    state.applyRules().then(&state, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });

    std::signal(SIGTERM, onTerminate);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &state, [&] {
        if (!terminated.exchange(false))
            return;
        state.prepareToQuit().then(&state, [] { QCoreApplication::quit(); });
    });
    poll.start(50);
    return application.exec();
}
