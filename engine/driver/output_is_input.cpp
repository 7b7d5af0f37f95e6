#include "engine/driver/output_is_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool sameFile(const struct stat& a, dev_t device, ino_t inode) {
    return a.st_dev == device && a.st_ino == inode;
}

bool isSameFile(const struct stat& output, const char* path) {
    struct stat file;
    return ::stat(path, &file) == 0 && sameFile(output, file.st_dev, file.st_ino);
}

void refuse(const std::string& outputName, const char* what, const char* path) {
    std::fprintf(stderr, "%s: the output is the same file as the %s %s; nothing was written\n",
                 outputName == "-" ? "standard output" : outputName.c_str(), what, path);
}

}  // namespace

bool output_is_an_input(const std::string& outputName, char** songs, int32_t songCount,
                        const Configuration& configuration) {
    if (outputName.empty()) return false;
    struct stat output;
    // Only a file that exists can be an input; what the name leads to is what counts.
    bool exists = outputName == "-" ? fstat(STDOUT_FILENO, &output) == 0
                                    : ::stat(outputName.c_str(), &output) == 0;
    // A pipe or a terminal on both sides is no file that the output could replace.
    if (!exists || !S_ISREG(output.st_mode)) return false;

    for (const Configuration::FileRead& file : configuration.filesRead) {
        if (sameFile(output, file.device, file.inode)) {
            refuse(outputName, "configuration file", file.path.c_str());
            return true;
        }
    }
    for (int32_t i = 0; i < songCount; ++i) {
        struct stat song;
        if (std::strcmp(songs[i], "-") == 0) {
            if (fstat(STDIN_FILENO, &song) == 0 && sameFile(output, song.st_dev, song.st_ino)) {
                refuse(outputName, "song read from standard input", "(-)");
                return true;
            }
            continue;
        }
        // Where the play list may find it: the name as given, then along the search path.
        // Only looked at, not opened: a song is opened once, when it plays.
        if (isSameFile(output, songs[i])) {
            refuse(outputName, "song", songs[i]);
            return true;
        }
        if (songs[i][0] == '/') continue;
        for (const SearchPath::Directory* folder = configuration.searchPath.first(); folder;
             folder = folder->next) {
            std::string path = std::string(folder->name) + "/" + songs[i];
            if (isSameFile(output, path.c_str())) {
                refuse(outputName, "song", path.c_str());
                return true;
            }
        }
    }
    return false;
}
