/*
 * Separates options from songs in GNU style. Each word that starts with "-", other than "-" alone,
 * is read either as a long option or as a group of letters. Its value is taken joined to the word
 * or from the next word. Every option and error is collected without stopping. Words are gathered
 * into two lists during the scan and written back into argv at the end, options first, so the
 * songs start at firstSong.
 */
#include "engine/driver/command_line.h"

#include <cstring>

namespace {

bool takesValue(const EngineOption& option) { return option.value != nullptr; }

std::string missingValue(const std::string& spelled, const EngineOption& option) {
    std::string range = option.range(true);
    return spelled + ": missing value: " + option.what + (range.empty() ? "" : " " + range);
}

// The entry whose long name is `name`, or the only one that begins with it; null after
// setting `error`.
const EngineOption* findLong(const std::string& name, std::string& error) {
    // An exact name is taken even when it also begins longer names; only a shortened name must be
    // unique.
    if (const EngineOption* exact = option_named(name)) return exact;
    const EngineOption* found = nullptr;
    int matches = 0;
    std::string candidates;
    for (const EngineOption& option : engine_options()) {
        // An empty name, as in "--=x", matches nothing and is reported as unknown.
        if (name.empty() || !option.name ||
            std::strncmp(option.name, name.c_str(), name.size()) != 0)
            continue;
        ++matches;
        found = &option;
        candidates += std::string(candidates.empty() ? "" : ", ") + "--" + option.name;
    }
    if (matches == 1) return found;
    error = "--" + name +
            (matches == 0 ? ": unknown option" : ": ambiguous option (" + candidates + ")");
    return nullptr;
}

}  // namespace

ParsedCommandLine parse_command_line(int32_t argc, char** argv) {
    ParsedCommandLine line;
    std::vector<char*> optionWords, songs;
    char* doubleDash = nullptr;
    for (int32_t i = 1; i < argc; ++i) {
        char* word = argv[i];
        if (std::strcmp(word, "--") == 0) {
            doubleDash = word;
            // Every word after "--" is a song, including words that start with "-".
            songs.insert(songs.end(), argv + i + 1, argv + argc);
            break;
        }
        if (word[0] != '-' || word[1] == '\0') {  // "-" alone is a song: standard input
            songs.push_back(word);
            continue;
        }
        optionWords.push_back(word);
        // The value apart, in the next word: taken whatever it is ("-o -", "-D -10").
        auto nextWord = [&]() -> char* {
            if (i + 1 >= argc) return nullptr;
            // The value word goes into the option list, so it stays right after its option when
            // argv is rewritten.
            optionWords.push_back(argv[++i]);
            return argv[i];
        };

        if (word[1] == '-') {
            const char* equals = std::strchr(word + 2, '=');
            // "--rate=44.1" gives the name "rate" and the value "44.1"; without "=" the whole word
            // after the dashes is the name.
            std::string name = equals ? std::string(word + 2, size_t(equals - word - 2)) : word + 2;
            std::string error;
            const EngineOption* option = findLong(name, error);
            if (!option) {
                line.errors.push_back(error);
                continue;
            }
            std::string spelled = std::string("--") + option->name;
            const char* value = equals ? equals + 1 : nullptr;
            if (!takesValue(*option) && value) {
                line.errors.push_back(spelled + ": takes no value ('" + value + "' given)");
                continue;
            }
            // The next word is consulted only when no "=" gave a value, and only for options that
            // take one.
            if (takesValue(*option) && !value && !(value = nextWord())) {
                line.errors.push_back(missingValue(spelled, *option));
                continue;
            }
            line.options.push_back({option, spelled, value});
            continue;
        }

        for (const char* letter = word + 1; *letter; ++letter) {
            std::string spelled = std::string("-") + *letter;
            const EngineOption* option = option_with_letter(*letter);
            if (!option) {
                line.errors.push_back(spelled + ": unknown option" +
                                      (word[2] ? std::string(" (in '") + word + "')" : ""));
                continue;
            }
            if (!takesValue(*option)) {
                line.options.push_back({option, spelled, nullptr});
                continue;
            }
            // "-s44" gives "44". In "-Fs44", F takes no value and s takes "44". In "-s" alone, the
            // next word is the value.
            const char* value = letter[1] ? letter + 1 : nextWord();
            if (value)
                line.options.push_back({option, spelled, value});
            else
                line.errors.push_back(missingValue(spelled, *option));
            // A letter that takes a value ends the group, whether or not a value was found.
            break;  // the rest of the word was the value
        }
    }

    // The pointers are rewritten in place: options and their values, then "--", then the songs.
    // Reading this order again gives the same result.
    int32_t at = 1;
    for (char* word : optionWords) argv[at++] = word;
    if (doubleDash) argv[at++] = doubleDash;
    line.firstSong = at;
    for (char* word : songs) argv[at++] = word;
    return line;
}
