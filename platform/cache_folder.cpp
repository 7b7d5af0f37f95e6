/*
 * Builds the cache folder path from XDG_CACHE_HOME, HOME or the user database, without creating
 * it.
 */
#include "platform/cache_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

std::string cache_folder_path() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string base;
    // A relative XDG_CACHE_HOME is ignored, as the XDG base directory rules require.
    if (cache && cache[0] == '/') {
        base = cache;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            const passwd* entry = getpwuid(geteuid());
            home = entry ? entry->pw_dir : "/";
        }
        base = std::string(home) + "/.cache";
    }
    return base + "/kelvran";
}
