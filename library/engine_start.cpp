// vt_start and vt_end: the engine's settings, its configuration (one per process), and the
// library's interface and output mode in place of the programs' ones.
#include <cstring>
#include <string>

#include "engine/config/config_reader.h"
#include "engine/instruments/instrument_loading.h"
#include "engine/instruments/patch_loader.h"
#include "library/call_guard.h"
#include "library/default_set_location.h"
#include "library/open_songs.h"
#include "veltrona/veltrona.h"

namespace {

constexpr const char* DefaultSetFile = "kelvran.cfg";

// The configuration of the process: the banks it filled stay for good, so every later start
// must name the same one.
struct ProcessConfiguration {
    bool chosen = false;  // a start has read (some of) it
    bool read = false;    // it was read to its end without error
    bool isDefaultSet = false;
    std::string name;
    std::string defaultPatch;  // what its "default" line named
};

ProcessConfiguration configuration;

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
        {"rate", s.rate, 100, 45000},           {"channels", s.channels, 1, 2},
        {"voices", s.voices, 1, 48},            {"amplification", s.amplification, 1, 800},
        {"control_ratio", s.control_ratio, 0, 255}, {"default_program", s.default_program, 0, 127},
        {"fast_decay", s.fast_decay, 0, 1},     {"fast_panning", s.fast_panning, 0, 1},
        {"effects", s.effects, 0, 1},           {"reverb_level", s.reverb_level, 0, 400},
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

void applySettings(const vt_settings& s) {
    SynthSettings& engine = library_engine().synth.settings;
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
    library_engine().output.setFormat(s.rate, s.format == VT_FORMAT_F32, s.channels);
}

int32_t readConfiguration(const char* name) {
    bool isDefaultSet = name == nullptr;
    std::string wanted = isDefaultSet ? DefaultSetFile : name;
    if (configuration.chosen &&
        (configuration.isDefaultSet != isDefaultSet || configuration.name != wanted))
        return fail(VT_ERROR_STATE,
                    "This process has read the configuration %s; another one cannot be read.",
                    configuration.isDefaultSet ? "of the default set" : configuration.name.c_str());
    if (configuration.read) return VT_OK;

    LibraryEngine& engine = library_engine();
    engine.synth.settings.default_patch_file[0] = '\0';
    if (isDefaultSet) add_default_set_directories(engine.synth.configuration.searchPath, engine.ui);
    int result = read_configuration(engine.synth.configuration, engine.synth.settings, engine.ui,
                                    wanted.c_str());
    if (result == -1 && !configuration.chosen) {
        const char* report = engine.ui.lastReport();
        return fail(VT_ERROR_CONFIGURATION, "%s",
                    *report ? report : "The configuration could not be opened.");
    }
    configuration.chosen = true;
    configuration.isDefaultSet = isDefaultSet;
    configuration.name = wanted;
    if (result != 0) {
        const char* complaint = engine.ui.firstComplaint();
        const char* report = engine.ui.lastReport();
        return fail(VT_ERROR_CONFIGURATION, "%s",
                    *complaint ? complaint
                    : *report  ? report
                               : "The configuration could not be read.");
    }
    configuration.read = true;
    configuration.defaultPatch = engine.synth.settings.default_patch_file;
    return VT_OK;
}

// The patch that plays every program: the caller's, or the configuration's "default" line.
// Only the caller's must load: the programs play on without the configuration's.
int32_t loadDefaultPatchOf(const vt_settings& s) {
    LibraryEngine& engine = library_engine();
    const char* name = s.default_patch ? s.default_patch : configuration.defaultPatch.c_str();
    std::strcpy(engine.synth.settings.default_patch_file, name);
    if (!*name) return VT_OK;
    if (loadDefaultPatch(engine.synth, engine.ui, engine.output.rate, name) != 0 &&
        s.default_patch) {
        const char* report = engine.ui.lastReport();
        return fail(VT_ERROR_CONFIGURATION, "%s",
                    *report ? report : "The default patch could not be loaded.");
    }
    return VT_OK;
}

// Frees what a start loaded and gives the programs' records back.
void stopEngine() {
    Synth& synth = library_engine().synth;
    freeBankInstruments(synth);
    releaseInstrument(synth.instruments.defaultInstrument);
    synth.instruments.defaultInstrument = nullptr;
}

int32_t startEngine(const char* configurationName, const vt_settings& s, vt_synth** synth) {
    if (running_synth())
        return fail(VT_ERROR_STATE, "The engine is running already: one per process.");
    if (int32_t status = checkSettings(s); status != VT_OK) return status;

    // Undoes the start unless it gets to its end, also when the engine stops it.
    struct Rollback {
        bool started = false;
        ~Rollback() {
            if (!started) stopEngine();
        }
    } rollback;

    applySettings(s);
    if (s.search_directories)
        for (const char* const* directory = s.search_directories; *directory; ++directory)
            library_engine().synth.configuration.searchPath.add(library_engine().ui, *directory);
    if (int32_t status = readConfiguration(configurationName); status != VT_OK) return status;
    if (int32_t status = loadDefaultPatchOf(s); status != VT_OK) return status;

    start_synth_handle();
    rollback.started = true;
    *synth = running_synth();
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
    settings->voices = 40;
    settings->amplification = 70;
    settings->control_ratio = 0;
    settings->drum_channels = 0x8200;
    settings->quiet_channels = 0;
    settings->default_program = 0;
    settings->fast_decay = 1;
    settings->fast_panning = 0;
    settings->default_patch = nullptr;
    settings->search_directories = nullptr;
    settings->effects = 1;
    settings->reverb_level = 100;
}

VT_API int vt_start(const char* configuration, const vt_settings* settings, vt_synth** synth) {
    return run_call([&]() -> int32_t {
        if (!synth) return fail(VT_ERROR_ARGUMENT, "vt_start needs a place for the engine.");
        *synth = nullptr;
        vt_settings defaults;
        vt_default_settings(&defaults);
        return startEngine(configuration, settings ? *settings : defaults, synth);
    });
}

VT_API int vt_end(vt_synth* synth) {
    return run_call([&]() -> int32_t {
        if (!is_running_synth(synth))
            return fail(VT_ERROR_ARGUMENT, "vt_end: this engine is not running.");
        close_all_open_songs();
        stopEngine();
        end_synth_handle();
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
