// Entry of the player's test programs: a display-less Qt application, the dummy audio driver,
// and settings, cache and runtime folders of this process's own, removed at the end.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <memory>

#include "tests/support/private_test_folders.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    testing::InitGoogleTest(&argc, argv);

    // A child started by a test to read what its parent stored keeps the parent's folders.
    std::unique_ptr<PrivateTestFolders> folders;
    if (!std::getenv("KELVRAN_TEST_KEEP_CONFIG_HOME")) {
        folders = std::make_unique<PrivateTestFolders>("kelvran-player");
        if (!folders->ok()) return 2;
    }

    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
