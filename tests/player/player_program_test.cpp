// The kelvran program as a session ends it: SIGTERM, SIGHUP and SIGINT end it through its
// window's destruction, as a close does, so its settings are saved; and a settings file it
// cannot read never keeps its window from appearing.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QSettings>
#include <QString>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/player/support/player_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

// kelvran without a display, in a folder with its own settings and runtime folders.
class KelvranProcess {
public:
    KelvranProcess() {
        mkdir(folder_.file("runtime").c_str(), 0700);
        std::filesystem::create_directories(folder_.file("config/Vorlagh"));
        folder_.write("kelvran.cfg", "");
    }
    ~KelvranProcess() {
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    std::string settingsPath() const { return folder_.file("config/Vorlagh/KELVRANDEMON.conf"); }

    void start() { pid_ = start_player_program(folder_, "offscreen", {}); }

    // The window is up once it has registered for other programs to find.
    bool waitForWindow(int timeoutMs) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(folder_.file("runtime/kelvran"), error))
                if (entry.path().filename().string().rfind("window-", 0) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The exit status (128 + the signal when a signal ended it), or -1 when it still runs.
    int waitForEnd(int timeoutMs) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        do {
            int waitStatus = 0;
            if (waitpid(pid_, &waitStatus, WNOHANG) == pid_) {
                status_ = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
                return status_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < deadline);
        return -1;
    }

    pid_t pid() const { return pid_; }
    std::string log() const { return read_file(folder_.file("log")); }
    std::string setting(const char* name) const {
        QSettings store(QString::fromStdString(settingsPath()), QSettings::IniFormat);
        return store.value(QStringLiteral("Settings/") + name).toString().toStdString();
    }
    const TempDir& folder() const { return folder_; }

private:
    TempDir folder_;
    pid_t pid_ = -1;
    int status_ = -1;
};

TEST(PlayerProgramTest, EndSignalsSaveTheSettingsAsACloseDoes) {
    Watchdog watchdog(90, "ending kelvran by signals");
    for (int number : {SIGTERM, SIGHUP, SIGINT}) {
        KelvranProcess kelvran;
        // A rate of 0 is replaced by the default at the start; the default is what is saved.
        {
            QSettings stored(QString::fromStdString(kelvran.settingsPath()), QSettings::IniFormat);
            stored.setValue(QStringLiteral("Settings/sampling rate"), 0);
            stored.setValue(QStringLiteral("Settings/voices"), 12);
        }
        kelvran.start();
        ASSERT_TRUE(kelvran.waitForWindow(20000)) << kelvran.log();
        EXPECT_NE(kelvran.log().find("sampling rate 0 (now 44100)"), std::string::npos) << kelvran.log();
        ASSERT_EQ(kill(kelvran.pid(), number), 0);
        EXPECT_EQ(kelvran.waitForEnd(10000), 128 + number) << number << "\n" << kelvran.log();
        EXPECT_EQ(kelvran.setting("sampling rate"), "44100") << number;
        EXPECT_EQ(kelvran.setting("voices"), "12") << number;
        EXPECT_EQ(kelvran.setting("output file"), "output.wav") << number;
    }
}

TEST(PlayerProgramTest, SettingsFileThatIsAFifoNeitherKeepsTheWindowAwayNorIsWritten) {
    Watchdog watchdog(60, "kelvran with a FIFO for its settings");
    KelvranProcess kelvran;
    ASSERT_EQ(mkfifo(kelvran.settingsPath().c_str(), 0600), 0);
    kelvran.start();
    ASSERT_TRUE(kelvran.waitForWindow(20000)) << kelvran.log();
    EXPECT_NE(kelvran.log().find("is not a regular file: the default settings are used"), std::string::npos)
        << kelvran.log();
    ASSERT_EQ(kill(kelvran.pid(), SIGTERM), 0);
    EXPECT_EQ(kelvran.waitForEnd(10000), 128 + SIGTERM) << kelvran.log();
    struct stat status;
    ASSERT_EQ(stat(kelvran.settingsPath().c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

}  // namespace
