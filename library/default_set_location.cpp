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
    if (dladdr(reinterpret_cast<void*>(&add_default_set_directories), &info) && info.dli_fname &&
        realpath(info.dli_fname, resolved))
        return resolved;
    return programFile();
}

void addIfFolder(SearchPath& searchPath, InterfaceMode& ui, const std::string& path) {
    if (isFolder(path)) searchPath.add(ui, path.c_str());
}

}  // namespace

void add_default_set_directories(SearchPath& path, InterfaceMode& ui) {
    // Added last is tried first.
    addIfFolder(path, ui, VELTRONA_INSTALLED_DATA_DIR);
    std::string file = fileOfThisCode();
    if (file.empty()) return;
    // Linked into a program, the library finds the set where the programs find theirs.
    const char* toData = file == programFile() ? "../share/kelvran" : VELTRONA_LIBRARY_TO_DATA;
    addIfFolder(path, ui, file.substr(0, file.rfind('/')) + "/" + toData);
}
