// veltrona: the engine on the command line. Messages go to the console interface, and the
// default configuration is found from any working directory.
#include <unistd.h>

#include <climits>
#include <string>
#include <sys/stat.h>

#include "engine/console_interface.h"
#include "engine/engine_main.h"
#include "engine/file_search.h"
#include "output/output_mode.h"

namespace {

// Exit status when the output file could not be written completely.
constexpr int OutputWriteFailedStatus = 4;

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

// The default configuration lies in ../share/kelvran beside the installed program; a program
// run from the build tree uses the project's config folder.
void add_default_configuration_directories() {
    std::string here = executable_directory();
    if (here.empty()) return;
    if (is_directory(KELVRAN_SOURCE_CONFIG_DIR) && here == KELVRAN_BUILD_BIN_DIR)
        add_search_directory(KELVRAN_SOURCE_CONFIG_DIR);
    std::string installed = here + "/../share/kelvran";
    if (is_directory(installed)) add_search_directory(installed.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    currentInterface = &consoleInterface;
    add_default_configuration_directories();
    int status = engine_main(argc, argv);
    if (status == 0 && outputWriteFailed) status = OutputWriteFailedStatus;
    return status;
}
