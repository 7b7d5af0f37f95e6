#include "library/default_set_location.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "engine/config/file_search.h"

namespace {

bool isFolder(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The folder of the file this code was loaded from: the shared library, or the program
// that linked the static library.
std::string folderOfThisCode() {
    Dl_info info{};
    char resolved[PATH_MAX];
    std::string file;
    if (dladdr(reinterpret_cast<void*>(&add_default_set_directories), &info) && info.dli_fname &&
        realpath(info.dli_fname, resolved))
        file = resolved;
    if (file.empty()) {
        ssize_t length = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
        if (length <= 0) return "";
        file.assign(resolved, size_t(length));
    }
    return file.substr(0, file.rfind('/'));
}

void addIfFolder(const std::string& path) {
    if (isFolder(path)) add_search_directory(path.c_str());
}

}  // namespace

void add_default_set_directories() {
    std::string here = folderOfThisCode();
    // Added last is tried first.
    addIfFolder(VELTRONA_INSTALLED_DATA_DIR);
    if (here == KELVRAN_BUILD_LIB_DIR || here == KELVRAN_BUILD_BIN_DIR)
        addIfFolder(KELVRAN_SOURCE_CONFIG_DIR);
    if (!here.empty()) addIfFolder(here + "/" + VELTRONA_LIBRARY_TO_DATA);
}
