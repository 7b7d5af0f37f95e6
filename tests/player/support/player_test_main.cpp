// Entry of the player's test programs: a display-less Qt application, the dummy audio driver,
// and a settings folder of this process's own, removed at the end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    testing::InitGoogleTest(&argc, argv);

    // A child started by a test to read what its parent stored keeps the parent's folder.
    std::string folder;
    if (!std::getenv("KELVRAN_TEST_KEEP_CONFIG_HOME")) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kelvran-player-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return 2;
        folder = pattern;
        setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        std::string runtime = folder + "/runtime";
        mkdir(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }

    int result;
    {
        QApplication application(argc, argv);
        result = RUN_ALL_TESTS();
    }
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    return result;
}
