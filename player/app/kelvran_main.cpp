// kelvran: the player window. Started with a MIDI file's name, it plays that file once the
// window is up, so that a file manager can open songs with it.
#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <string>
#include <cstring>

#include "player/command_dispatcher.h"
#include "player/end_signals.h"
#include "player/hand_off_listener.h"
#include "player/main_window.h"
#include "player/play_control.h"
#include "player/player_engine.h"
#include "player/player_settings.h"
#include "player/shared_file_block.h"
#include "player/string_message.h"
#include "player/string_table.h"

namespace {

// Gives another program that has just started this one time to settle before the window
// appears, as the player has always done.
constexpr useconds_t startPauseMicroseconds = 100000;

void printUsage(FILE* stream) {
    std::fprintf(stream,
                 "Usage: kelvran [OPTION]... [MIDI-FILE]\n"
                 "Opens the KELVRAN player window; with a MIDI file, plays it at once.\n"
                 "\n"
                 "  -h, --help  show this help and exit\n"
                 "  --version   show the version and exit\n"
                 "\n"
                 "Qt's own options, such as -platform or -display, are taken as well.\n");
}

// Answers --help and --version before anything needs a display, so that they work from any
// shell. Returns true when one was answered.
bool answeredInformationOption(int argc, char** argv) {
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printUsage(stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("kelvran %s\n", KELVRAN_VERSION);
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (answeredInformationOption(argc, argv)) return 0;
    QApplication application(argc, argv);  // takes Qt's own options out of the list
    application.setQuitOnLastWindowClosed(false);  // the main window's close ends the program
    end_on_session_signals(application);

    QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.size() > 1 || (arguments.size() == 1 && arguments[0].startsWith('-'))) {
        printUsage(stderr);
        return 2;
    }

    add_player_default_configuration();
    std::string handOffProblem;
    create_shared_file_block(&handOffProblem);
    usleep(startPauseMicroseconds);

    CommandDispatcher dispatcher;
    auto* window = new MainWindow(dispatcher);
    window->set_closed_handler([] { QApplication::quit(); });
    // Other programs (the web page's plug-in, kelvran-open) find the window from now on.
    std::string registrationProblem;
    if (!register_player_window(MainWindowTitle, dispatcher, &registrationProblem) &&
        handOffProblem.empty())
        handOffProblem = registrationProblem;
    if (!handOffProblem.empty()) {
        QTimer::singleShot(0, window, [window, handOffProblem] {
            report_hand_off_problem(window->client(), handOffProblem);
        });
    }

    if (!player_settings_notice().empty()) {
        QTimer::singleShot(0, window, [window] {
            show_text_message(window->client(), player_settings_notice().c_str(),
                              MessageStyleError | MessageStyleOk, true);
        });
    }

    if (arguments.size() == 1) {
        QByteArray path = QFileInfo(arguments[0]).absoluteFilePath().toUtf8();
        QTimer::singleShot(0, window, [&dispatcher, window, path] {
            if (take_file_name(window->client(), path.constData())) dispatcher.send(CmdPlay);
        });
    }

    application.exec();
    unregister_player_window();
    release_shared_file_block();

    // Destroying the window saves the settings. The engine may still be playing on its own
    // thread: the process ends here, without running the destructors of the objects that
    // thread uses.
    delete window;
    std::fflush(stdout);
    std::fflush(stderr);
    int signal = received_end_signal();
    _exit(signal ? 128 + signal : 0);
}
