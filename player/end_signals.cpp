#include "player/end_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>

#include "player/player_settings.h"

namespace {

// A handler may only write to a pipe; the event loop reads the other end.
int signalPipe[2] = {-1, -1};
std::atomic<int> endSignal{0};

void onSignal(int number) {
    int saved = errno;
    endSignal = number;
    unsigned char byte = static_cast<unsigned char>(number);
    (void)!write(signalPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

void end_on_session_signals(QApplication& application) {
    if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [] {
        unsigned char byte;
        while (read(signalPipe[0], &byte, 1) > 0) {
        }
        // Every event loop ends, also that of an open box; the window's destruction then saves
        // the settings as after a close.
        QApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGHUP, SIGINT}) sigaction(number, &action, nullptr);

    // The session may end the program without a word after this: the settings are saved now.
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &application,
                     [](QSessionManager&) { save_player_settings(); });
}

int received_end_signal() { return endSignal.load(); }
