/*
 * Adds the folder ../share/kelvran, found relative to the running program, to a search path. It
 * adds nothing when the program's own path cannot be read or that folder does not exist.
 */
#include "engine/config/default_configuration.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "engine/config/file_search.h"

namespace {

bool is_directory(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string executable_directory() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    std::string full(path, size_t(length));
    return full.substr(0, full.rfind('/'));
}

}  // namespace

void add_default_configuration_directories(SearchPath& path, InterfaceMode& ui) {
    std::string here = executable_directory();
    if (here.empty()) return;
    // The build tree has the installed layout: the same folder serves both.
    std::string installed = here + "/../share/kelvran";
    // stat follows links; a missing path or one that is not a folder is passed over without a
    // report.
    if (is_directory(installed)) path.add(ui, installed.c_str());
}
