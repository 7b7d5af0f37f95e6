// Where a named output file really goes, found before anything is written: the symbolic links
// at its name are followed, and what another user placed in a shared folder (a folder that
// others may write, with the sticky bit, such as /tmp) is refused instead of written through.
// The kernel can enforce that rule (fs.protected_symlinks, fs.protected_regular), but not every
// system turns it on, so the program checks for itself.
#pragma once

#include <sys/stat.h>

#include <string>

struct OutputTarget {
    enum Kind {
        NewFile,       // nothing at `path` yet: a regular file is made there
        ExistingFile,  // a regular file at `path`, replaced when the output is complete
        InPlace,       // a FIFO, a device, a socket, a folder, or what only the kernel can
                       // follow (/proc/self/fd/N): `path` is opened and written directly
    };
    Kind kind = NewFile;
    std::string path;         // the name with the links on its way followed (InPlace: the name)
    struct stat status = {};  // of an existing target
};

// Finds where `name` goes. 0 on success; otherwise -1 with `reason` set to the text that tells
// why it may not be written (the system's text for an error, or the shared-folder rule).
int find_output_target(const std::string& name, OutputTarget& target, std::string& reason);
