#include "fuzz/fuzz_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const uint8_t* commandScript = nullptr;
size_t commandCount = 0;
size_t commandIndex = 0;
int32_t pollsLeft = 0;
int64_t framesWritten = 0;

class FuzzInterface : public InterfaceMode {
public:
    FuzzInterface() : InterfaceMode("fuzz interface", 'z') {
        verbosity = 0;
        notices = nullptr;  // the engine's own lines are of no use here
        commands = &pendingCommand_;
    }
    void report(int32_t, int32_t, const char* format, va_list arguments) override {
        char text[2048];
        std::vsnprintf(text, sizeof text, format, arguments);
    }
    int32_t readCommand(int32_t rate, int32_t* value) override {
        // What the engine left for itself (previous -> previous file or restart) comes first.
        if (int32_t own = InterfaceMode::readCommand(rate, value); own != CommandNone) return own;
        if (pollsLeft <= 0) return CommandStop;
        --pollsLeft;
        if (commandIndex >= commandCount) return CommandNone;
        pendingCommand_ = commandScript[commandIndex++];
        return InterfaceMode::readCommand(rate, value);
    }

private:
    std::atomic<int32_t> pendingCommand_{CommandNone};
};

class DiscardingOutput : public OutputMode {
public:
    DiscardingOutput()
        : OutputMode(44100, EncodingSigned | Encoding16Bit, "discarding output", 'z', "") {}
    int32_t open() override { return 0; }
    void close() override {}
    void write(int32_t* buffer, int32_t frames) override {
        // Touch the first and last value so that a block outside the mix buffer shows.
        if (frames > 0) {
            volatile int32_t first = buffer[0];
            volatile int32_t last = buffer[valuesPerBlock(*this, frames) - 1];
            (void)first;
            (void)last;
        }
        framesWritten += frames;
    }
};

FuzzInterface fuzzInterface;
DiscardingOutput discardingOutput;

std::string folder;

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
    }
    discardingOutput.rate = rate;
    discardingOutput.encoding = EncodingSigned | Encoding16Bit | (mono ? EncodingMono : 0);
    discardingOutput.ui = &fuzzInterface;
}

InterfaceMode& fuzz_interface() { return fuzzInterface; }

OutputMode& fuzz_output() { return discardingOutput; }

bool fuzz_write_file(const char* name, const uint8_t* data, size_t size) {
    FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
    if (!file) return false;
    bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

void fuzz_set_commands(const uint8_t* commands, size_t count, int32_t maxPolls) {
    commandScript = commands;
    commandCount = count;
    commandIndex = 0;
    pollsLeft = maxPolls;
    framesWritten = 0;
}

int64_t fuzz_frames_written() { return framesWritten; }
