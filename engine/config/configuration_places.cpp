/*
 * Builds the ordered list of places where a configuration is looked for, from three environment
 * variables and two installation files placed relative to the program's own folder.
 * this_process_configuration_sources collects the raw values, and configuration_places turns them
 * into four labelled entries in the order they are tried. A place whose variable is unset keeps an
 * empty file.
 */
#include "engine/config/configuration_places.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace {

constexpr const char* UserFile = "/kelvran/kelvran.cfg";

// Null and empty count alike, so a variable set to an empty text defines no place.
bool isSet(const char* value) { return value && *value; }

std::string programFolder() {
    char path[PATH_MAX];
    // readlink adds no terminator, so one byte stays spare and the length sets the size; on
    // failure no installation file can be resolved relative to the program.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    std::string full(path, size_t(length));
    // Cut at the last slash: "/usr/bin/kelvran" gives "/usr/bin".
    return full.substr(0, full.rfind('/'));
}

}  // namespace

std::vector<ConfigurationPlace> configuration_places(const ConfigurationSources& sources) {
    std::vector<ConfigurationPlace> places;
    // Only this place is required, and only when the variable holds a name.
    places.push_back({isSet(sources.veltronaConfig) ? sources.veltronaConfig : "",
                      "$VELTRONA_CONFIG", true});
    // A relative $XDG_CONFIG_HOME is to be ignored, as an unset one.
    if (isSet(sources.xdgConfigHome) && sources.xdgConfigHome[0] == '/')
        places.push_back({std::string(sources.xdgConfigHome) + UserFile,
                          "the user's, in $XDG_CONFIG_HOME", false});
    else
        places.push_back({isSet(sources.home) ? std::string(sources.home) + "/.config" + UserFile
                                              : "",
                          "the user's, in ~/.config", false});
    places.push_back({sources.systemFile, "the system's", false});
    places.push_back({sources.defaultSetFile, "the default set", false});
    return places;
}

ConfigurationSources this_process_configuration_sources() {
    std::string folder = programFolder();
    // Both files of the installation lie relative to the program (the system's may be named
    // absolutely, where it lies outside the prefix: /etc).
    auto besideProgram = [&](const std::string& path) -> std::string {
        // An absolute name stays as it is, even when the program's folder is unknown.
        if (!path.empty() && path[0] == '/') return path;
        if (folder.empty()) return "";
        // "/usr/bin" with "../share/kelvran/kelvran.cfg" normalizes to
        // "/usr/share/kelvran/kelvran.cfg".
        return std::filesystem::path(folder + "/" + path).lexically_normal().string();
    };
    return {std::getenv("VELTRONA_CONFIG"), std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"),
            besideProgram(KELVRAN_SYSTEM_CONFIGURATION),
            besideProgram("../share/kelvran/kelvran.cfg")};
}
