// Entry of the plug-in's test programs: a display-less Qt application (the plug-in's widgets
// live in the host's application) and settings, runtime and cache folders of this process's
// own, removed at the end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/mman.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/hand_off_protocol.h"
#include "platform/shared_block.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    testing::InitGoogleTest(&argc, argv);

    std::string pattern = (std::filesystem::temp_directory_path() / "kelvran-plugin-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 2;
    std::string folder = pattern;
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    std::string runtime = folder + "/runtime";
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    int result;
    {
        QApplication application(argc, argv);
        result = RUN_ALL_TESTS();
    }
    // Blocks that a killed player left behind.
    shm_unlink(shared_block_name(SharedFileNameBlockName).c_str());
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}
