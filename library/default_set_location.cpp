#include "library/default_set_location.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>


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
    if (dladdr(reinterpret_cast<void*>(&folderOfThisCode), &info) && info.dli_fname &&
        realpath(info.dli_fname, resolved))
        file = resolved;
    if (file.empty()) {
        ssize_t length = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
        if (length <= 0) return "";
        file.assign(resolved, size_t(length));
    }
    return file.substr(0, file.rfind('/'));
}

void addIfFolder(SearchPath& searchPath, InterfaceMode& ui, const std::string& path) {
    if (isFolder(path)) searchPath.add(ui, path.c_str());
}

}  // namespace

void add_default_set_directories(SearchPath& path, InterfaceMode& ui) {
    std::string here = folderOfThisCode();
    // Added last is tried first.
    addIfFolder(path, ui, VELTRONA_INSTALLED_DATA_DIR);
    if (here == KELVRAN_BUILD_LIB_DIR || here == KELVRAN_BUILD_BIN_DIR)
        addIfFolder(path, ui, KELVRAN_SOURCE_CONFIG_DIR);
    if (!here.empty()) addIfFolder(path, ui, here + "/" + VELTRONA_LIBRARY_TO_DATA);
}
