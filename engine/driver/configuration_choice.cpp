/*
 * Decides which configuration the run's synth reads, and reports the choice. Files named with -c
 * are all read in order, and read stays true only if each one succeeded. Otherwise the run's
 * places are tried in order: the first that is required or present is read and ends the search,
 * whatever the outcome. Places never reached stay NotLookedAt, and print_configuration_report
 * shows them with the files and the patch folders. When no place yields a file, the places that
 * were looked for are listed on standard error and a beep sounds.
 */
#include "engine/driver/configuration_choice.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "engine/config/config_reader.h"
#include "platform/beep.h"

namespace {

// Whether there is something at `path` to read or to complain about: a missing file (or
// folder on its way) sends the search on; anything else, unreadable files included, is read
// and its failure told.
bool present(const std::string& path) {
    struct stat status;
    // A stat failure other than "no such file" or "not a folder", such as denied access, counts as
    // present, so the reader tries the file and reports the failure.
    return stat(path.c_str(), &status) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

const char* stateText(PlaceState state) {
    switch (state) {
        case PlaceState::NotSet: return "not set";
        case PlaceState::Absent: return "absent";
        case PlaceState::Read: return "read";
        case PlaceState::Failed: return "in error";
        case PlaceState::NotLookedAt: return "not looked at";
    }
    return "";
}

}  // namespace

ConfigurationChoice read_chosen_configuration(EngineRun& run,
                                              const std::vector<const char*>& named) {
    Synth& synth = run.synth;
    InterfaceMode& ui = *run.currentInterface;
    auto read = [&](const char* file) {
        bool ok = read_configuration(synth.configuration, synth.settings, ui, file,
                                     RelativeNames::CurrentFolderOnly) == 0;
        if (ok) ui.message(EngineReport, 2, "Configuration: %s", file);
        return ok;
    };

    ConfigurationChoice choice;
    // Every place starts as NotLookedAt, which stays for places after the one that is read and for
    // all of them when -c named files.
    choice.places.assign(run.configurationPlaces.size(), PlaceState::NotLookedAt);
    if (!named.empty()) {
        choice.named = true;
        // read starts true and any failure clears it; the loop does not stop, so every named file
        // is read even after one fails.
        choice.read = true;
        for (const char* file : named) {
            choice.files.push_back(file);
            if (!read(file)) choice.read = false;
        }
        return choice;
    }
    for (size_t i = 0; i < run.configurationPlaces.size(); ++i) {
        const ConfigurationPlace& place = run.configurationPlaces[i];
        if (place.file.empty()) {
            choice.places[i] = PlaceState::NotSet;
            continue;
        }
        // A required place is read without the presence check, so a missing required file shows as
        // Failed, not Absent.
        if (!place.required && !present(place.file)) {
            choice.places[i] = PlaceState::Absent;
            continue;
        }
        choice.files.push_back(place.file);
        choice.read = read(place.file.c_str());
        choice.places[i] = choice.read ? PlaceState::Read : PlaceState::Failed;
        // The first place that is read ends the search whether the read succeeded or not; later
        // places are not tried.
        return choice;
    }

    std::string looked;
    for (const ConfigurationPlace& place : run.configurationPlaces)
        if (!place.file.empty()) looked += (looked.empty() ? "" : ", ") + place.file;
    if (looked.empty())
        std::fprintf(stderr, "No configuration found: name one with -c FILE\n");
    else
        std::fprintf(stderr, "No configuration found (looked for %s): name one with -c FILE\n",
                     looked.c_str());
    system_beep(1000, 500);
    return choice;
}

void print_configuration_report(const EngineRun& run, const ConfigurationChoice& choice) {
    // files is empty only when neither -c nor any place gave a file.
    if (choice.files.empty())
        std::printf("Configuration: none found\n");
    for (const std::string& file : choice.files)
        std::printf("Configuration: %s%s%s\n", file.c_str(), choice.named ? " (named with -c)" : "",
                    choice.read ? "" : " (in error)");
    std::printf("Looked for, in this order (-c FILE reads FILE instead):\n");
    // Places are numbered from 1 in the order they are searched, with the label alone where no
    // file is set.
    for (size_t i = 0; i < run.configurationPlaces.size(); ++i) {
        const ConfigurationPlace& place = run.configurationPlaces[i];
        if (place.file.empty())
            std::printf("  %zu. %s: %s\n", i + 1, place.label.c_str(),
                        stateText(choice.places[i]));
        else
            std::printf("  %zu. %s (%s): %s\n", i + 1, place.file.c_str(), place.label.c_str(),
                        stateText(choice.places[i]));
    }
    std::printf("Patch files are looked for in these folders, in this order:\n");
    // The search path is a linked list, walked from its first folder through next until null.
    for (const SearchPath::Directory* folder = run.synth.configuration.searchPath.first(); folder;
         folder = folder->next)
        std::printf("  %s\n", folder->name);
}
