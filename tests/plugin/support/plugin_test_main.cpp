// Entry of the plug-in's test programs: a display-less Qt application (the plug-in's widgets
// live in the host's application) and settings, cache and runtime folders of this process's
// own, removed at the end.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

#include "tests/support/private_test_folders.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    testing::InitGoogleTest(&argc, argv);

    PrivateTestFolders folders("kelvran-plugin");
    if (!folders.ok()) return 2;
    int result;
    {
        QApplication application(argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
