#include "fuzz/fuzz_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/config/file_search.h"
#include "engine/control/control_interface.h"
#include "engine/driver/synth_settings.h"
#include "engine/instruments/instrument_loading.h"
#include "engine/instruments/patch_bank.h"
#include "engine/instruments/patch_loader.h"
#include "engine/playback/song_player.h"
#include "output/output_mode.h"

namespace {

const uint8_t* commandScript = nullptr;
size_t commandCount = 0;
size_t commandIndex = 0;
int32_t pollsLeft = 0;
int64_t framesWritten = 0;

int32_t quietMessage(int32_t, int32_t, const char* format, ...) {
    char text[2048];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return 0;
}

int32_t quietOpen(int32_t, int32_t) { return 0; }

int32_t scriptedCommand(int32_t* value) {
    // What the engine left for itself (previous -> previous file or restart) comes first.
    if (int32_t own = readPendingCommand(value); own != CommandNone) return own;
    if (pollsLeft <= 0) return CommandStop;
    --pollsLeft;
    if (commandIndex >= commandCount) return CommandNone;
    int32_t command = commandScript[commandIndex++];
    pendingCommand = command;
    return readPendingCommand(value);
}

void nothing() {}

InterfaceMode quietInterface = {
    "fuzz interface", 'z', 0, 0, 0,
    quietOpen, playFileList, nothing, scriptedCommand, quietMessage,
    nothing, nothing, ignorePath, ignoreValue, ignoreValue, ignoreValue, ignoreValue,
    ignoreChannelValue, ignoreChannelValue, ignoreChannelValue, ignoreChannelValue,
    ignoreChannelValue, ignoreChannelValue,
};

int32_t discardOpen() { return 0; }
void discardWrite(int32_t* buffer, int32_t frames) {
    // Touch the first and last value so that a block outside the mix buffer shows.
    if (frames > 0) {
        volatile int32_t first = buffer[0];
        volatile int32_t last = buffer[valuesPerBlock(*currentOutputMode, frames) - 1];
        (void)first;
        (void)last;
    }
    framesWritten += frames;
}

OutputMode discardMode = {44100, EncodingSigned | Encoding16Bit, -1, "discarding output", 'z',
                          "", discardOpen, nothing, discardWrite, nothing, nothing};

std::string folder;

void free_bank(PatchBank* bank) {
    for (PatchSlot& slot : bank->slots) {
        std::free(slot.patchName);
        slot.patchName = nullptr;
    }
}

// Makes a relative path in one argument absolute (the folder the target was started in).
void make_absolute(char*& argument, size_t prefixLength, const std::string& startFolder) {
    const char* path = argument + prefixLength;
    if (*path == '\0' || *path == '/') return;
    std::string absolute = std::string(argument, prefixLength) + startFolder + "/" + path;
    argument = strdup(absolute.c_str());
}

}  // namespace

// libFuzzer reads the corpus files as it goes, and the targets work inside their scratch
// folder: the paths libFuzzer was given must not depend on the working folder.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    char* start = getcwd(nullptr, 0);
    if (!start) return 0;
    std::string startFolder = start;
    std::free(start);
    for (int i = 1; i < *argc; ++i) {
        char*& argument = (*argv)[i];
        if (argument[0] != '-') {
            make_absolute(argument, 0, startFolder);
            continue;
        }
        for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path=", "-dict="}) {
            size_t length = std::strlen(flag);
            if (std::strncmp(argument, flag, length) == 0) make_absolute(argument, length, startFolder);
        }
    }
    return 0;
}

const std::string& fuzz_folder() { return folder; }

void fuzz_setup(int32_t rate, bool mono) {
    if (folder.empty()) {
        // Everything the targets write or look up stays below this folder.
        char pattern[] = "/tmp/kelvran-fuzz-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        folder = std::string(pattern) + "/work";
        if (mkdir(folder.c_str(), 0700) != 0 || chdir(folder.c_str()) != 0) std::abort();
        // The engine's notices ("Load Instr", "MIDI file: ...") are of no use here.
        if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    }
    currentInterface = &quietInterface;
    discardMode.rate = rate;
    discardMode.encoding = EncodingSigned | Encoding16Bit | (mono ? EncodingMono : 0);
    currentOutputMode = &discardMode;
}

bool fuzz_write_file(const char* name, const uint8_t* data, size_t size) {
    FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
    if (!file) return false;
    bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

void fuzz_reset_engine() {
    freeBankInstruments();
    for (int b = 0; b < 128; ++b) {
        for (PatchBank** table : {toneBanks, drumSets}) {
            if (!table[b]) continue;
            free_bank(table[b]);
            if (b != 0) {
                std::free(table[b]);
                table[b] = nullptr;
            }
        }
    }
    releaseInstrument(defaultPatchInstrument);
    defaultPatchInstrument = nullptr;
    clear_search_path_for_tests();

    SynthSettings& s = synth_settings;
    s.control_ratio = 0;
    s.voices = 40;
    s.amplification = 70;
    s.drum_channels = 0x8200;
    s.quiet_channels = 0;
    s.default_program = 0;
    s.default_patch_file[0] = '\0';
    s.fast_decay = true;
    s.fast_panning = false;
    s.unload_instruments = false;
    s.play_count = 0;
    pendingCommand = CommandNone;
}

void fuzz_set_commands(const uint8_t* commands, size_t count, int32_t maxPolls) {
    commandScript = commands;
    commandCount = count;
    commandIndex = 0;
    pollsLeft = maxPolls;
    framesWritten = 0;
}

int64_t fuzz_frames_written() { return framesWritten; }
