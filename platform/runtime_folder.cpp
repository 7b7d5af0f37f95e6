/*
 * make_private_folder makes each missing part with mode 0700, then checks only the final folder
 * for type, owner and mode. runtime_folder_path chooses the location, and runtime_folder combines
 * the two without making parents.
 */
#include "platform/runtime_folder.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool checkPrivateFolder(const std::string& path, std::string* error) {
    struct stat status;
    // lstat examines a symbolic link itself, so a link fails the folder test instead of its target
    // being checked.
    if (lstat(path.c_str(), &status) != 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        *error = path + " is not a folder";
        return false;
    }
    if (status.st_uid != geteuid()) {
        *error = path + " belongs to another user";
        return false;
    }
    // Any group or other bit fails the check; a folder of mode 0750 is reported as "mode 0750".
    if ((status.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        *error = path + " is open to other users (mode " + mode + "); it must be 0700";
        return false;
    }
    return true;
}

bool makeOne(const std::string& path, std::string* error) {
    // An existing entry counts as made; the check that follows decides whether the final one is
    // acceptable.
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
    *error = path + ": " + std::strerror(errno);
    return false;
}

}  // namespace

bool make_private_folder(const std::string& path, bool makeParents, std::string* error) {
    if (path.empty() || path[0] != '/') {
        *error = "\"" + path + "\" is not an absolute path";
        return false;
    }
    if (makeParents) {
        // The search starts past the root slash, so "/a/b/c" makes "/a", then "/a/b", and the call
        // below makes "/a/b/c".
        for (size_t slash = path.find('/', 1); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            if (!makeOne(path.substr(0, slash), error)) return false;
        }
    }
    if (!makeOne(path, error)) return false;
    return checkPrivateFolder(path, error);
}

std::string runtime_folder_path() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/kelvran";
    // The user id in the name gives each user a separate folder in the shared /tmp.
    return "/tmp/kelvran-" + std::to_string(geteuid());
}

bool runtime_folder(std::string* path, std::string* error) {
    *path = runtime_folder_path();
    return make_private_folder(*path, false, error);
}
