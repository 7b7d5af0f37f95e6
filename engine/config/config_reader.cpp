#include "engine/config/config_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/config/checked_alloc.h"
#include "engine/config/decimal_number.h"
#include "engine/config/file_search.h"
#include "engine/config/patch_bank.h"
#include "engine/config/synth_settings.h"

namespace {

// Nested "source" reads deeper than this are taken for a file that includes itself.
constexpr int MaxSourceDepth = 50;
// Bounds on what one file may hold, so that a file that keeps growing, or a binary file named
// by mistake, ends the reading with a message instead of holding it: characters of a line (its
// line feed aside), and bytes of a file. The default set is under 10 KiB. (Devices and FIFOs,
// which may never end, are not opened at all.)
constexpr int MaxLineLength = 1022;
constexpr long MaxFileBytes = 1L << 20;
constexpr int LineBufferSize = MaxLineLength + 1;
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

// One configuration file being read: the path it was opened at (for messages) and the line
// number.
struct ConfigFile {
    ConfigurationRead& read;
    const char* name;
    int line = 0;
    PatchBank* bank = nullptr;  // the bank chosen by this file's last "bank"/"drumset" line

    // Complains "<name>: line <n>: '<word>': <text>", naming the word at fault (or the keyword
    // that lacks one); always -2, the result of the read.
    int error(const char* word, const char* text) const {
        read.ui.complain("%s: line %d: '%s': %s\n", name, line, word, text);
        return -2;
    }
    int badOption(const char* word) const {
        return error(word, "bad patch option (amp, note, pan, keep or strip, as name=value)");
    }
};

int readOpened(ConfigurationRead& read, FILE* stream, const char* path);
void sourceFile(ConfigFile& from, const char* name);

// Selects tone bank or drum set words[1] in `table`, creating it when it does not exist.
int selectBank(ConfigFile& file, int wordCount, char* (&words)[MaxWords],
               PatchBank* (&table)[128], const char* noNumber, const char* outOfRange) {
    if (wordCount < 2) return file.error(words[0], noNumber);
    int64_t number = parse_decimal(words[1]);
    if (number < 0 || number > 127) return file.error(words[1], outOfRange);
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

// One "name=value" word of a program line; the messages name the whole word.
int applyOption(const ConfigFile& file, PatchSlot& slot, const char* word) {
    const char* equals = std::strchr(word, '=');
    if (!equals) return file.badOption(word);
    std::string name(word, size_t(equals - word));
    const char* value = equals + 1;

    if (name == "amp") {
        int32_t amplification = boundedNumber(value, MaxAmplification);
        if (amplification < 0) return file.error(word, "amplification must be between 0 and 800");
        slot.amplification = amplification;
    } else if (name == "note") {
        int32_t note = boundedNumber(value, 127);
        if (note < 0) return file.error(word, "note must be between 0 and 127");
        slot.fixedNote = note;
    } else if (name == "pan") {
        int32_t pan = panning(value);
        if (pan < 0)
            return file.error(word,
                              "panning must be left, right, center, or between -100 and 100");
        slot.panning = pan;
    } else if (name == "keep") {
        if (std::strcmp(value, "env") == 0)
            slot.stripEnvelope = 0;
        else if (std::strcmp(value, "loop") == 0)
            slot.stripLoop = 0;
        else
            return file.error(word, "keep must be env or loop");
    } else if (name == "strip") {
        if (std::strcmp(value, "env") == 0)
            slot.stripEnvelope = 1;
        else if (std::strcmp(value, "loop") == 0)
            slot.stripLoop = 1;
        else if (std::strcmp(value, "tail") == 0)
            slot.stripTail = 1;
        else
            return file.error(word, "strip must be env, loop, or tail");
    } else {
        return file.badOption(word);
    }
    return 0;
}

// "<number> <patch name> [option=value ...]"
int programLine(ConfigFile& file, int wordCount, char* (&words)[MaxWords]) {
    if (!isDigit(words[0][0]))
        return file.error(words[0], "syntax error: neither a keyword (dir, source, default, "
                                    "bank, drumset) nor a program number");
    if (wordCount < 2) return file.error(words[0], "syntax error: no patch file after the number");
    int64_t number = parse_decimal(words[0]);
    if (number < 0 || number > 127)
        return file.error(words[0], "Program must be between 0 and 127");
    if (!file.bank)
        return file.error(words[0], "Must specify tone bank or drum set before assignment");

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
        if (wordCount < 2) return file.error(keyword, "No directory given");
        for (int i = 1; i < wordCount; ++i)
            file.read.configuration.searchPath.add(file.read.ui, words[i]);
    } else if (std::strcmp(keyword, "source") == 0) {
        if (wordCount < 2) return file.error(keyword, "No file name given");
        // An error inside a sourced file ends that file only; this one goes on.
        for (int i = 1; i < wordCount; ++i) {
            ++file.read.sourceDepth;
            sourceFile(file, words[i]);
            --file.read.sourceDepth;
        }
    } else if (std::strcmp(keyword, "default") == 0) {
        if (wordCount != 2) return file.error(keyword, "Must specify exactly one patch name");
        char* target = file.read.settings.default_patch_file;
        std::strncpy(target, words[1], sizeof file.read.settings.default_patch_file - 1);
        target[sizeof file.read.settings.default_patch_file - 1] = '\0';
    } else if (std::strcmp(keyword, "drumset") == 0) {
        return selectBank(file, wordCount, words, file.read.configuration.drumSets,
                          "No drum set number given", "Drum set must be between 0 and 127");
    } else if (std::strcmp(keyword, "bank") == 0) {
        return selectBank(file, wordCount, words, file.read.configuration.toneBanks,
                          "No bank number given", "Tone bank must be between 0 and 127");
    } else {
        return programLine(file, wordCount, words);
    }
    return 0;
}

// Complains about `file` as a whole (printf rules after its name); always -2.
int fileError(const ConfigFile& file, const char* text) {
    file.read.ui.complain("%s: %s\n", file.name, text);
    return -2;
}

// Reads the next line of `stream` into `line` without its line feed: 1, 0 at the end of the
// file, or -2 after a complaint (a line too long, a zero byte, a file too large).
int nextLine(ConfigFile& file, FILE* stream, char (&line)[LineBufferSize], long& bytesRead) {
    int lineNumber = file.line + 1;
    int length = 0;
    int c;
    while ((c = std::getc(stream)) != EOF) {
        if (++bytesRead > MaxFileBytes)
            return fileError(file, "more than 1 MiB: too large for a configuration file");
        if (c == '\n') break;
        if (c == '\0') {
            file.read.ui.complain("%s: line %d: a zero byte: not a text file\n", file.name,
                                  lineNumber);
            return -2;
        }
        if (length == MaxLineLength) {
            file.read.ui.complain("%s: line %d: longer than %d characters\n", file.name,
                                  lineNumber, MaxLineLength);
            return -2;
        }
        line[length++] = char(c);
    }
    if (c == EOF && length == 0) return 0;
    line[length] = '\0';
    file.line = lineNumber;
    return 1;
}

int readLines(ConfigFile& file, FILE* stream) {
    char line[LineBufferSize];
    long bytesRead = 0;
    int got;
    while ((got = nextLine(file, stream, line, bytesRead)) == 1) {
        char* words[MaxWords] = {};
        int wordCount = cutWords(line, words);
        if (wordCount == 0 || words[0][0] == '#') continue;
        if (int result = handleLine(file, wordCount, words); result != 0) return result;
    }
    if (got != 0) return got;
    if (std::ferror(stream)) {
        file.read.ui.complain("Can't read %s: %s\n", file.name, std::strerror(errno));
        return -2;
    }
    return 0;
}

// The folder a configuration file lies in, made absolute: its relative names are looked for
// there (after its "dir" folders), never in whatever folder the program runs in.
std::string folderOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    std::string folder = slash ? std::string(path, size_t(slash - path)) : ".";
    if (folder.empty()) return "/";
    // Resolved as the file was opened ("etc/kelvran/../../share/kelvran" is the folder it
    // names), so that the search path lists plain folders.
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::canonical(folder, error);
    if (!error) return resolved.string();
    if (folder[0] == '/') return folder;
    char here[FilePathSize];
    if (!getcwd(here, sizeof here)) return folder;
    return folder == "." ? std::string(here) : std::string(here) + "/" + folder;
}

int readOpened(ConfigurationRead& read, FILE* stream, const char* path) {
    read.configuration.noteFileRead(stream, path);
    read.configuration.searchPath.add(read.ui, folderOf(path).c_str());
    ConfigFile file{read, path};
    struct stat status;
    if (fstat(fileno(stream), &status) == 0 && status.st_size > MaxFileBytes)
        return fileError(file, "more than 1 MiB: too large for a configuration file");
    return readLines(file, stream);
}

// Configuration files are regular files: a FIFO or a device could hold the reading for good,
// or never end.
FILE* openConfiguration(ConfigurationRead& read, const char* name, int noise, char* found,
                        RelativeNames relative) {
    return open_along_path(read.configuration.searchPath, read.ui, name, noise, found,
                           OpenedFiles::RegularOnly, relative);
}

// A "source" line's file, found along the search path (the folders of the files read so far
// and their "dir" lines); failures name the including file, the line and the name.
void sourceFile(ConfigFile& from, const char* name) {
    ConfigurationRead& read = from.read;
    if (++read.sourcedNames > MaxSourcedNames || read.sourceDepth > MaxSourceDepth) {
        from.error(name, "Probable source loop in configuration files");
        return;
    }
    char found[FilePathSize];
    FILE* stream = openConfiguration(read, name, 1, found, RelativeNames::AlongPathOnly);
    if (!stream) {
        // The opener has reported a file it found along the path and could not read; the
        // other failures are reported the same way (the player window shows such reports),
        // with where the name was written.
        int error = errno;
        if (is_missing_file(error))
            read.ui.message(EngineReport, 0,
                            "%s: line %d: '%s': No such file in the configuration's folder or "
                            "its dir folders",
                            from.name, from.line, name);
        else if (name[0] == '/')
            read.ui.message(EngineReport, 0, "%s: line %d: '%s': %s", from.name, from.line, name,
                            open_failure_text(error));
        return;
    }
    readOpened(read, stream, found);
    close_opened_file(stream);
}

}  // namespace

int read_configuration(Configuration& configuration, SynthSettings& settings, InterfaceMode& ui,
                       const char* name, RelativeNames relative) {
    ConfigurationRead read{configuration, settings, ui};
    char found[FilePathSize];
    FILE* stream = openConfiguration(read, name, 2, found, relative);
    if (!stream) return -1;
    int result = readOpened(read, stream, found);
    close_opened_file(stream);
    return result;
}
