// kelvran: the player window. Started with MIDI files' names, it plays them once the window is
// up, so that a file manager can open songs with it. When a player runs already, the files go
// to it instead (as kelvran-open hands them) and its window comes to the front: one player
// plays at a time.
#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/hand_off_protocol.h"
#include "platform/window_registry.h"
#include "player/command_dispatcher.h"
#include "player/end_signals.h"
#include "player/hand_off_listener.h"
#include "player/main_window.h"
#include "player/mpris_service.h"
#include "player/play_control.h"
#include "player/player_engine.h"
#include "player/player_settings.h"
#include "player/shared_file_block.h"
#include "player/string_message.h"
#include "player/string_table.h"
#include "plugin/player_hand_off.h"

namespace {

// Gives another program that has just started this one time to settle before the window
// appears, as the player has always done.
constexpr useconds_t startPauseMicroseconds = 100000;

void printUsage(FILE* stream) {
    std::fprintf(stream,
                 "Usage: kelvran [OPTION]... [MIDI-FILE]...\n"
                 "Opens the KELVRAN player window; with MIDI files, plays them at once. When a\n"
                 "player runs already, the files are handed to it and its window is raised.\n"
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

// Hands the files to the player that runs, each as kelvran-open does (the path through the
// shared block, then Play, so that the play mode decides), and raises its window. 0, or 1 when
// a file could not be handed over.
int handToRunningPlayer(const std::vector<std::string>& files) {
    int status = 0;
    for (const std::string& file : files) {
        std::error_code error;
        std::filesystem::path path = std::filesystem::canonical(file, error);
        if (error || !std::filesystem::is_regular_file(path)) {
            std::fprintf(stderr, "kelvran: %s: %s\n", file.c_str(),
                         error ? error.message().c_str() : "not a file");
            status = 1;
            continue;
        }
        std::string folder = path.parent_path().string();
        std::string name = path.filename().string();
        std::string problem = hand_off_path_problem(folder, name);
        if (!problem.empty()) {
            std::fprintf(stderr, "kelvran: %s: %s\n", file.c_str(), problem.c_str());
            status = 1;
            continue;
        }
        // Each file's Play reaches the player before another program's file.
        HandOffLock handingOff;
        if (hand_off_file(folder, name) != HandOffResult::HandedOff) {
            std::fprintf(stderr, "kelvran: %s could not be handed to the player\n", file.c_str());
            status = 1;
            continue;
        }
        post_player_command(HandOffPlay);
    }
    post_player_command(HandOffShowWindow);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (answeredInformationOption(argc, argv)) return 0;
    QApplication application(argc, argv);  // takes Qt's own options out of the list
    application.setQuitOnLastWindowClosed(false);  // the main window's close ends the program
    end_on_session_signals(application);

    std::vector<std::string> files;
    bool optionsEnded = false;
    for (const QString& argument : QApplication::arguments().mid(1)) {
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && argument.startsWith('-') && argument != QLatin1String("-")) {
            printUsage(stderr);
            return 2;
        }
        files.push_back(QFileInfo(argument).absoluteFilePath().toStdString());
    }

    // One player at a time: a second start hands its files to the first. A player that runs
    // but does not answer has been reported (on standard error); a second one beside it would
    // not help.
    WindowSearch search = search_windows(PlayerWindowTitle);
    if (!search.window.empty()) {
        playerWindow = search.window;
        return handToRunningPlayer(files);
    }
    if (search.silentProcess) {
        std::fprintf(stderr, "kelvran: a player (process %d) runs but does not answer: it may be "
                     "stopped or hung\n", int(search.silentProcess));
        return 1;
    }

    add_player_default_configuration();
    std::string handOffProblem;
    create_shared_file_block(&handOffProblem);
    usleep(startPauseMicroseconds);

    CommandDispatcher dispatcher;
    auto* window = new MainWindow(dispatcher);
    // Leaves the event loop whatever other windows (a floating bar) say about closing.
    window->set_closed_handler([] { QCoreApplication::exit(0); });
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
    start_mpris_service(dispatcher, *window);

    if (!player_settings_notice().empty()) {
        QTimer::singleShot(0, window, [window] {
            show_text_message(window->client(), player_settings_notice().c_str(),
                              MessageStyleError | MessageStyleOk, true);
        });
    }

    if (!files.empty()) QTimer::singleShot(0, window, [files] { play_files(files); });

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
