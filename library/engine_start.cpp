// vt_start and vt_end: a synth of its own for each start, with its settings and configuration,
// and the end of a synth with its songs.
#include <cstring>
#include <memory>
#include <string>

#include "engine/config/config_reader.h"
#include "engine/instruments/instrument_loading.h"
#include "library/call_guard.h"
#include "library/default_set_location.h"
#include "library/library_objects.h"
#include "veltrona/veltrona.h"

namespace {

constexpr const char* DefaultSetFile = "kelvran.cfg";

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
    engine.unload_instruments = false;
    engine.control_ratio = s.control_ratio != 0 ? s.control_ratio : derived_control_ratio(s.rate);
    started.rate = s.rate;
    started.floatSamples = s.format == VT_FORMAT_F32;
    started.channels = s.channels;
}

int32_t readConfiguration(LibrarySynth& started, LibraryInterface& ui, const char* name) {
    Synth& synth = started.synth;
    bool isDefaultSet = name == nullptr;
    if (isDefaultSet) add_default_set_directories(synth.configuration.searchPath, ui);
    int result = read_configuration(synth.configuration, synth.settings, ui,
                                    isDefaultSet ? DefaultSetFile : name);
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
    if (int32_t status = readConfiguration(*started, ui, configurationName); status != VT_OK)
        return status;
    if (int32_t status = loadDefaultPatchOf(*started, ui, s); status != VT_OK) return status;

    uint64_t number = next_handle_number();
    synth_handles().add(number, std::move(started));
    *handle = handle_of<vt_synth>(number);
    return VT_OK;
}

}  // namespace

extern "C" {

VT_API const char* vt_version(void) { return KELVRAN_VERSION; }

VT_API void vt_default_settings(vt_settings* settings) {
    if (!settings) return;
    *settings = vt_settings{};
    settings->rate = 44100;
    settings->format = VT_FORMAT_S16;
    settings->channels = 2;
    settings->voices = DefaultVoices;
    settings->amplification = 70;
    settings->control_ratio = 0;
    settings->drum_channels = 0x8200;
    settings->quiet_channels = 0;
    settings->default_program = 0;
    settings->fast_decay = 1;
    settings->fast_panning = 0;
    settings->default_patch = nullptr;
    settings->search_directories = nullptr;
}

VT_API int vt_start(const char* configuration, const vt_settings* settings, vt_synth** synth) {
    return run_call([&]() -> int32_t {
        if (!synth) return fail(VT_ERROR_ARGUMENT, "vt_start needs a place for the synth.");
        vt_settings defaults;
        vt_default_settings(&defaults);
        return startSynth(configuration, settings ? *settings : defaults, synth);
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
