#include "engine/driver/output_is_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "engine/config/file_search.h"

namespace {

bool sameFile(const struct stat& a, dev_t device, ino_t inode) {
    return a.st_dev == device && a.st_ino == inode;
}

void refuse(const std::string& outputName, const char* what, const char* path) {
    std::fprintf(stderr, "%s: the output is the same file as the %s %s; nothing was written\n",
                 outputName == "-" ? "standard output" : outputName.c_str(), what, path);
}

}  // namespace

bool output_is_an_input(const std::string& outputName, char** songs, int32_t songCount,
                        const Configuration& configuration, InterfaceMode& ui) {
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
        // Found as the play list will find it, without waiting on a FIFO: only a regular
        // file can be the output's file.
        char path[FilePathSize];
        FILE* stream = open_along_path(configuration.searchPath, ui, songs[i], 0, path,
                                       OpenedFiles::RegularOnly);
        if (!stream) continue;
        bool same = fstat(fileno(stream), &song) == 0 && sameFile(output, song.st_dev, song.st_ino);
        close_opened_file(stream);
        if (same) {
            refuse(outputName, "song", path);
            return true;
        }
    }
    return false;
}
