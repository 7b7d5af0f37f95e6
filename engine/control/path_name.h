// The part of a path after its last "/" (all of it when it has none): a program's name, or a
// file's name without its folders, as messages and the progress line show them.
#pragma once

#include <cstring>

inline const char* name_after_last_slash(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}
