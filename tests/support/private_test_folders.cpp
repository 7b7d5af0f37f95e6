/*
 * Makes a fresh temporary folder and points the XDG config, cache and runtime variables at folders
 * inside it, deleting everything on destruction; if mkdtemp fails, nothing changes and ok() is
 * false.
 */
#include "tests/support/private_test_folders.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

PrivateTestFolders::PrivateTestFolders(const char* prefix) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) return;
    folder_ = pattern;
    setenv("XDG_CONFIG_HOME", (folder_ + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder_ + "/cache").c_str(), 1);
    std::string runtime = folder_ + "/runtime";
    // Only the runtime folder is created here, with owner-only rights.
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

PrivateTestFolders::~PrivateTestFolders() {
    if (folder_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}
