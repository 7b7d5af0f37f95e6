// vt_start and vt_end: a synth of its own for each start, with its settings and configuration,
// and the end of a synth with its songs.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/config/config_reader.h"
#include "engine/config/file_search.h"
#include "engine/instruments/instrument_loading.h"
#include "library/call_guard.h"
#include "library/default_set_location.h"
#include "library/library_objects.h"
#include "veltrona/veltrona.h"

namespace {

constexpr const char* DefaultSetFile = "kelvran.cfg";

#define LIBRARY_STRINGIFY(x) #x
#define LIBRARY_VERSION_TEXT(major, minor, patch) \
    LIBRARY_STRINGIFY(major) "." LIBRARY_STRINGIFY(minor) "." LIBRARY_STRINGIFY(patch)
constexpr const char* LibraryVersion =
    LIBRARY_VERSION_TEXT(VT_VERSION_MAJOR, VT_VERSION_MINOR, VT_VERSION_PATCH);

// The settings record of version 0.2, the first that carried its size: no caller knows fewer
// fields. Records of later versions grow at the end.
constexpr size_t FirstSettingsSize = offsetof(vt_settings, reverb_level) +
                                     sizeof(vt_settings::reverb_level);

vt_settings defaultSettings() {
    vt_settings s{};
    s.size = sizeof s;
    s.rate = 44100;
    s.format = VT_FORMAT_S16;
    s.channels = 2;
    s.voices = DefaultVoices;
    s.amplification = 70;
    s.control_ratio = 0;
    s.drum_channels = 0x8200;
    s.quiet_channels = 0;
    s.default_program = 0;
    s.fast_decay = 1;
    s.fast_panning = 0;
    s.default_patch = nullptr;
    s.search_directories = nullptr;
    s.effects = 1;
    s.reverb_level = 100;
    s.data_directory = nullptr;
    return s;
}

// Takes the fields of the caller's record that it knows (its size says which) over the
// defaults in *known. Fields of a newer version than this one must be zero: they would ask for
// something this version cannot do.
int32_t takeSettings(const vt_settings& given, vt_settings* known) {
    size_t size = given.size;
    if (size < FirstSettingsSize)
        return fail(VT_ERROR_ARGUMENT, "The settings' size is %zu: set it with "
                    "vt_default_settings (at least %zu).", size, FirstSettingsSize);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&given);
    for (size_t i = sizeof(vt_settings); i < size; ++i)
        if (bytes[i] != 0)
            return fail(VT_ERROR_ARGUMENT, "The settings have fields this version (%s) does "
                        "not know.", LibraryVersion);
    std::memcpy(known, &given, std::min(size, sizeof(vt_settings)));
    known->size = sizeof(vt_settings);
    return VT_OK;
}

bool inRange(int32_t value, int32_t lowest, int32_t highest) {
    return value >= lowest && value <= highest;
}

// The same checks as the programs' options; the texts name the settings' fields.
int32_t checkSettings(const vt_settings& s) {
    struct Range {
        const char* field;
        int32_t value, lowest, highest;
    };
    const Range ranges[] = {
        {"rate", s.rate, LowestRate, HighestRate},
        {"channels", s.channels, 1, 2},
        {"voices", s.voices, 1, MaxVoices},
        {"amplification", s.amplification, 1, 800},
        {"control_ratio", s.control_ratio, 0, 255},
        {"default_program", s.default_program, 0, 127},
        {"fast_decay", s.fast_decay, 0, 1},
        {"fast_panning", s.fast_panning, 0, 1},
        {"effects", s.effects, 0, 1},
        {"reverb_level", s.reverb_level, 0, 400},
    };
    for (const Range& r : ranges)
        if (!inRange(r.value, r.lowest, r.highest))
            return fail(VT_ERROR_ARGUMENT, "%s must be between %d and %d (it is %d).", r.field,
                        int(r.lowest), int(r.highest), int(r.value));
    if (s.format != VT_FORMAT_S16 && s.format != VT_FORMAT_F32)
        return fail(VT_ERROR_ARGUMENT, "format must be VT_FORMAT_S16 or VT_FORMAT_F32 (it is %d).",
                    int(s.format));
    constexpr size_t patchFileSize = sizeof SynthSettings::default_patch_file;
    if (s.default_patch && std::strlen(s.default_patch) >= patchFileSize)
        return fail(VT_ERROR_ARGUMENT, "default_patch is longer than %d characters.",
                    int(patchFileSize - 1));
    return VT_OK;
}

void applySettings(LibrarySynth& started, const vt_settings& s) {
    SynthSettings& engine = started.synth.settings;
    engine.voices = s.voices;
    engine.amplification = s.amplification;
    engine.drum_channels = s.drum_channels;
    engine.quiet_channels = s.quiet_channels;
    engine.default_program = s.default_program;
    engine.fast_decay = s.fast_decay != 0;
    engine.fast_panning = s.fast_panning != 0;
    engine.effects = s.effects != 0;
    engine.reverb_level = s.reverb_level;
    engine.unload_instruments = false;
    engine.control_ratio = s.control_ratio != 0 ? s.control_ratio : derived_control_ratio(s.rate);
    started.rate = s.rate;
    started.floatSamples = s.format == VT_FORMAT_F32;
    started.channels = s.channels;
}

bool isFolder(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Every folder a default set was looked for in, in the order tried: the data folders, then
// the caller's search directories (the last one first).
std::string placesLookedIn(const std::vector<std::string>& dataFolders, const vt_settings& s) {
    std::string places;
    auto append = [&](const std::string& folder) {
        places += places.empty() ? "" : ", ";
        places += folder;
    };
    for (const std::string& folder : dataFolders) append(folder);
    if (s.search_directories) {
        std::vector<std::string> given;
        for (const char* const* directory = s.search_directories; *directory; ++directory)
            given.push_back(*directory);
        for (auto folder = given.rbegin(); folder != given.rend(); ++folder) append(*folder);
    }
    return places;
}

int32_t readConfiguration(LibrarySynth& started, LibraryInterface& ui, const char* name,
                          const vt_settings& s) {
    Synth& synth = started.synth;
    bool isDefaultSet = name == nullptr;
    std::vector<std::string> dataFolders;
    if (isDefaultSet) {
        // A data folder the host names replaces the installation's.
        if (s.data_directory) dataFolders.push_back(s.data_directory);
        else dataFolders = default_set_directories();
        // Added last is tried first; a folder that does not exist is only named in the error.
        for (auto folder = dataFolders.rbegin(); folder != dataFolders.rend(); ++folder)
            if (isFolder(*folder)) synth.configuration.searchPath.add(ui, folder->c_str());
    }
    // The default set is the installation's: never a kelvran.cfg that lies in the current
    // folder, which anyone may have put there. A name the caller gives is theirs to mean.
    int result = read_configuration(
        synth.configuration, synth.settings, ui, isDefaultSet ? DefaultSetFile : name,
        isDefaultSet ? RelativeNames::AlongPathOnly : RelativeNames::CurrentFolderFirst);
    int missingReason = errno;
    if (result == -1 && isDefaultSet && is_missing_file(missingReason))
        return fail(VT_ERROR_CONFIGURATION, "The default instrument set %s is in none of the "
                    "folders it was looked for in: %s. Name its folder in the settings' "
                    "data_directory.", DefaultSetFile, placesLookedIn(dataFolders, s).c_str());
    if (result == -1) {
        const char* report = ui.lastReport();
        return fail(VT_ERROR_CONFIGURATION, "%s",
                    *report ? report : "The configuration could not be opened.");
    }
    if (result != 0) {
        const char* complaint = ui.firstComplaint();
        const char* report = ui.lastReport();
        return fail(VT_ERROR_CONFIGURATION, "%s",
                    *complaint ? complaint
                    : *report  ? report
                               : "The configuration could not be read.");
    }
    return VT_OK;
}

// The patch that plays every program: the caller's, or the configuration's "default" line.
// Only the caller's must load: the programs play on without the configuration's.
int32_t loadDefaultPatchOf(LibrarySynth& started, LibraryInterface& ui, const vt_settings& s) {
    Synth& synth = started.synth;
    if (s.default_patch)
        std::strcpy(synth.settings.default_patch_file, s.default_patch);
    const char* name = synth.settings.default_patch_file;
    if (!*name) return VT_OK;
    if (loadDefaultPatch(synth, ui, started.rate, name) != 0 && s.default_patch) {
        const char* report = ui.lastReport();
        return fail(VT_ERROR_CONFIGURATION, "%s",
                    *report ? report : "The default patch could not be loaded.");
    }
    return VT_OK;
}

int32_t startSynth(const char* configurationName, const vt_settings& s, vt_synth** handle) {
    if (int32_t status = checkSettings(s); status != VT_OK) return status;
    auto started = std::make_shared<LibrarySynth>();
    LibraryInterface ui;
    applySettings(*started, s);
    if (s.search_directories)
        for (const char* const* directory = s.search_directories; *directory; ++directory)
            started->synth.configuration.searchPath.add(ui, *directory);
    if (int32_t status = readConfiguration(*started, ui, configurationName, s); status != VT_OK)
        return status;
    if (int32_t status = loadDefaultPatchOf(*started, ui, s); status != VT_OK) return status;

    uint64_t number = next_handle_number();
    synth_handles().add(number, std::move(started));
    *handle = handle_of<vt_synth>(number);
    return VT_OK;
}

}  // namespace

extern "C" {

VT_API const char* vt_version(void) { return LibraryVersion; }

VT_API int vt_version_number(void) { return VT_VERSION; }

VT_API int vt_fill_default_settings(vt_settings* settings, size_t size) {
    return run_call([&]() -> int32_t {
        if (!settings) return fail(VT_ERROR_ARGUMENT, "vt_fill_default_settings needs settings.");
        if (size < FirstSettingsSize)
            return fail(VT_ERROR_ARGUMENT, "vt_fill_default_settings: %zu bytes are too few "
                        "for settings (at least %zu).", size, FirstSettingsSize);
        vt_settings defaults = defaultSettings();
        std::memcpy(settings, &defaults, std::min(size, sizeof defaults));
        if (size > sizeof defaults)
            std::memset(reinterpret_cast<char*>(settings) + sizeof defaults, 0,
                        size - sizeof defaults);
        settings->size = size;
        return VT_OK;
    });
}

VT_API int vt_start(const char* configuration, const vt_settings* settings, vt_synth** synth) {
    return run_call([&]() -> int32_t {
        if (!synth) return fail(VT_ERROR_ARGUMENT, "vt_start needs a place for the synth.");
        vt_settings known = defaultSettings();
        if (settings)
            if (int32_t status = takeSettings(*settings, &known); status != VT_OK) return status;
        return startSynth(configuration, known, synth);
    });
}

VT_API int vt_end(vt_synth* handle) {
    return run_call([&]() -> int32_t {
        std::shared_ptr<LibrarySynth> synth = synth_handles().take(number_of(handle));
        if (!synth) return fail(VT_ERROR_ARGUMENT, "vt_end: this synth is not running.");
        std::vector<uint64_t> songs;
        {
            std::lock_guard<std::mutex> hold(synth->songsLock);
            synth->ended = true;
            songs = synth->songs;
        }
        for (uint64_t number : songs)
            if (std::shared_ptr<LibrarySong> song = song_handles().take(number))
                close_song(*song, number);
        // The synth itself goes when the last call that holds it (or one of its songs) ends.
        return VT_OK;
    });
}

VT_API const char* vt_status_text(int status) {
    switch (status) {
        case VT_OK: return "success";
        case VT_ERROR_ARGUMENT: return "invalid argument";
        case VT_ERROR_STATE: return "not allowed now";
        case VT_ERROR_CONFIGURATION: return "configuration missing or in error";
        case VT_ERROR_FILE: return "file could not be opened";
        case VT_ERROR_SONG: return "not a readable MIDI file";
        case VT_ERROR_MEMORY: return "allocation limit passed or memory exhausted";
        case VT_ERROR_INTERNAL: return "unexpected failure inside the engine";
        default: return "unknown result";
    }
}

}  // extern "C"
