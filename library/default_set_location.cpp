#include "library/default_set_location.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace {

std::string programFile() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, size_t(length)) : "";
}

// The file this code was loaded from: the shared library, or the program that linked the
// static library.
std::string fileOfThisCode() {
    Dl_info info{};
    char resolved[PATH_MAX];
    if (dladdr(reinterpret_cast<void*>(&default_set_directories), &info) && info.dli_fname &&
        realpath(info.dli_fname, resolved))
        return resolved;
    return programFile();
}

}  // namespace

std::vector<std::string> default_set_directories() {
    std::vector<std::string> folders;
    std::string file = fileOfThisCode();
    if (!file.empty()) {
        // Linked into a program, the library finds the set where the programs find theirs.
        const char* toData = file == programFile() ? "../share/kelvran" : VELTRONA_LIBRARY_TO_DATA;
        std::filesystem::path folder = file.substr(0, file.rfind('/')) + "/" + toData;
        folders.push_back(folder.lexically_normal().string());
    }
    if (folders.empty() || folders.front() != VELTRONA_INSTALLED_DATA_DIR)
        folders.push_back(VELTRONA_INSTALLED_DATA_DIR);
    return folders;
}
