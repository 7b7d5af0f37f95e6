#include "engine/config/config_reader.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/config/checked_alloc.h"
#include "engine/config/decimal_number.h"
#include "engine/config/file_search.h"
#include "engine/config/patch_bank.h"
#include "engine/config/synth_settings.h"

namespace {

// Nested "source" reads deeper than this are taken for a file that includes itself.
constexpr int MaxSourceDepth = 50;
// A line is read in pieces of this many bytes at most; the rest of a longer line is read as
// the next line.
constexpr int LinePieceSize = 1022;
constexpr int MaxWords = 10;
constexpr int MaxAmplification = 800;

// Names that one top-level read may source, in all its files (found or not). The depth limit
// alone lets a file that sources itself twice be read 2^51 times; no real set of files comes
// near this, and it bounds the files opened and the directories tried for them.
constexpr int MaxSourcedNames = 200;

// One top-level read with the files it sources: what they fill and where complaints go.
struct ConfigurationRead {
    Configuration& configuration;
    SynthSettings& settings;
    InterfaceMode& ui;
    int sourceDepth = 0;
    int sourcedNames = 0;
};

int readFile(ConfigurationRead& read, const char* name);

bool isSeparator(char c) {
    switch (static_cast<unsigned char>(c)) {
        case ' ':
        case '\t':
        case '\r':
        case '\n':
        case 0xA0:
            return true;
        default:
            return false;
    }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Cuts `line` into at most MaxWords words in place; returns how many it found.
int cutWords(char* line, char* (&words)[MaxWords]) {
    int count = 0;
    char* at = line;
    while (count < MaxWords) {
        while (*at && isSeparator(*at)) ++at;
        if (!*at) break;
        words[count++] = at;
        while (*at && !isSeparator(*at)) ++at;
        if (!*at) break;
        *at++ = '\0';
    }
    return count;
}

char* copyText(InterfaceMode& ui, const char* text) {
    size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(checked_alloc(ui, length + 1));
    std::memcpy(copy, text, length + 1);
    return copy;
}

// One configuration file being read: its name as given (for messages) and the line number.
struct ConfigFile {
    ConfigurationRead& read;
    const char* name;
    int line = 0;
    PatchBank* bank = nullptr;  // the bank chosen by this file's last "bank"/"drumset" line

    // Complains "<name>: line <n>: <text>"; always -2, the result of the read.
    int error(const char* text) const {
        read.ui.complain("%s: line %d: %s\n", name, line, text);
        return -2;
    }
    int badOption(const char* word) const {
        read.ui.complain("%s: line %d: bad patch option %s\n", name, line, word);
        return -2;
    }
};

// Selects tone bank or drum set `numberText` in `table`, creating it when it does not exist.
int selectBank(ConfigFile& file, int wordCount, char* numberText, PatchBank* (&table)[128],
               const char* noNumber, const char* outOfRange) {
    if (wordCount < 2) return file.error(noNumber);
    int64_t number = parse_decimal(numberText);
    if (number < 0 || number > 127) return file.error(outOfRange);
    if (!table[number]) table[number] = create_patch_bank(file.read.ui);
    file.bank = table[number];
    return 0;
}

// A value that must be a decimal number in 0..max and begin with a digit; -1 when it is not.
int32_t boundedNumber(const char* text, int32_t max) {
    if (!isDigit(text[0])) return -1;
    int64_t number = parse_decimal(text);
    return number <= max ? int32_t(number) : -1;
}

// "center", "left", "right", or -100..100 scaled to 0..127; -1 when the text is none of these.
int32_t panning(const char* text) {
    if (std::strcmp(text, "center") == 0) return 64;
    if (std::strcmp(text, "left") == 0) return 0;
    if (std::strcmp(text, "right") == 0) return 127;
    if (text[0] != '-' && !isDigit(text[0])) return -1;
    int64_t number = parse_decimal(text);
    // Only -101..100 land in range; bounding first keeps the arithmetic from overflowing.
    if (number < -1000 || number > 1000) return -1;
    int64_t scaled = (number * 100 + 10000) / 157;
    return scaled >= 0 && scaled <= 127 ? int32_t(scaled) : -1;
}

int applyOption(const ConfigFile& file, PatchSlot& slot, char* word) {
    char* equals = std::strchr(word, '=');
    if (!equals) return file.badOption(word);
    *equals = '\0';
    const char* name = word;
    const char* value = equals + 1;

    if (std::strcmp(name, "amp") == 0) {
        int32_t amplification = boundedNumber(value, MaxAmplification);
        if (amplification < 0) {
            file.read.ui.complain("%s: line %d: amplification must be between 0 and %d\n",
                                  file.name, file.line, MaxAmplification);
            return -2;
        }
        slot.amplification = amplification;
    } else if (std::strcmp(name, "note") == 0) {
        int32_t note = boundedNumber(value, 127);
        if (note < 0) return file.error("note must be between 0 and 127");
        slot.fixedNote = note;
    } else if (std::strcmp(name, "pan") == 0) {
        int32_t pan = panning(value);
        if (pan < 0)
            return file.error("panning must be left, right, center, or between -100 and 100");
        slot.panning = pan;
    } else if (std::strcmp(name, "keep") == 0) {
        if (std::strcmp(value, "env") == 0)
            slot.stripEnvelope = 0;
        else if (std::strcmp(value, "loop") == 0)
            slot.stripLoop = 0;
        else
            return file.error("keep must be env or loop");
    } else if (std::strcmp(name, "strip") == 0) {
        if (std::strcmp(value, "env") == 0)
            slot.stripEnvelope = 1;
        else if (std::strcmp(value, "loop") == 0)
            slot.stripLoop = 1;
        else if (std::strcmp(value, "tail") == 0)
            slot.stripTail = 1;
        else
            return file.error("strip must be env, loop, or tail");
    } else {
        return file.badOption(name);
    }
    return 0;
}

// "<number> <patch name> [option=value ...]"
int programLine(ConfigFile& file, int wordCount, char* (&words)[MaxWords]) {
    if (wordCount < 2 || !isDigit(words[0][0])) {
        file.error("syntax error");
        file.read.ui.complain("words: %d *w[0]: %s \n", wordCount, words[0]);
        return -2;
    }
    int64_t number = parse_decimal(words[0]);
    if (number < 0 || number > 127) return file.error("Program must be between 0 and 127");
    if (!file.bank) return file.error("Must specify tone bank or drum set before assignment");

    PatchSlot& slot = file.bank->slots[number];
    std::free(slot.patchName);
    slot.patchName = copyText(file.read.ui, words[1]);
    slot.fixedNote = slot.amplification = slot.panning = -1;
    slot.stripLoop = slot.stripEnvelope = slot.stripTail = -1;
    for (int i = 2; i < wordCount; ++i)
        if (int result = applyOption(file, slot, words[i]); result != 0) return result;
    return 0;
}

int handleLine(ConfigFile& file, int wordCount, char* (&words)[MaxWords]) {
    const char* keyword = words[0];
    if (std::strcmp(keyword, "dir") == 0) {
        if (wordCount < 2) return file.error("No directory given");
        for (int i = 1; i < wordCount; ++i)
            file.read.configuration.searchPath.add(file.read.ui, words[i]);
    } else if (std::strcmp(keyword, "source") == 0) {
        if (wordCount < 2) return file.error("No file name given");
        // An error inside a sourced file ends that file only; this one goes on.
        for (int i = 1; i < wordCount; ++i) {
            ++file.read.sourceDepth;
            readFile(file.read, words[i]);
            --file.read.sourceDepth;
        }
    } else if (std::strcmp(keyword, "default") == 0) {
        if (wordCount != 2) return file.error("Must specify exactly one patch name");
        char* target = file.read.settings.default_patch_file;
        std::strncpy(target, words[1], sizeof file.read.settings.default_patch_file - 1);
        target[sizeof file.read.settings.default_patch_file - 1] = '\0';
    } else if (std::strcmp(keyword, "drumset") == 0) {
        return selectBank(file, wordCount, words[1], file.read.configuration.drumSets,
                          "No drum set number given",
                          "Drum set must be between 0 and 127");
    } else if (std::strcmp(keyword, "bank") == 0) {
        return selectBank(file, wordCount, words[1], file.read.configuration.toneBanks,
                          "No bank number given",
                          "Tone bank must be between 0 and 127");
    } else {
        return programLine(file, wordCount, words);
    }
    return 0;
}

int readLines(ConfigFile& file, FILE* stream) {
    char piece[LinePieceSize + 1];
    while (std::fgets(piece, sizeof piece, stream)) {
        ++file.line;
        char* words[MaxWords] = {};
        int wordCount = cutWords(piece, words);
        if (wordCount == 0 || words[0][0] == '#') continue;
        if (int result = handleLine(file, wordCount, words); result != 0) return result;
    }
    if (std::ferror(stream)) {
        file.read.ui.complain("Can't read %s: %s\n", file.name, std::strerror(errno));
        return -2;
    }
    return 0;
}

int readFile(ConfigurationRead& read, const char* name) {
    if (read.sourceDepth > 0) ++read.sourcedNames;
    if (read.sourceDepth > MaxSourceDepth || read.sourcedNames > MaxSourcedNames) {
        read.ui.complain("Probable source loop in configuration files");
        return -1;
    }
    char found[FilePathSize];
    FILE* stream = open_along_path(read.configuration.searchPath, read.ui, name, 2, found);
    if (!stream) return -1;
    read.configuration.noteFileRead(stream, found);
    ConfigFile file{read, name};
    int result = readLines(file, stream);
    close_opened_file(stream);
    return result;
}

}  // namespace

int read_configuration(Configuration& configuration, SynthSettings& settings, InterfaceMode& ui,
                       const char* name) {
    ConfigurationRead read{configuration, settings, ui};
    return readFile(read, name);
}
