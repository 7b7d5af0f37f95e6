/*
 * Rewrites the long effect options into their letter forms and passes every other word through as
 * it is, so the option scanner sees only short options.
 */
#include "engine/cli/long_options.h"

#include <cstring>

std::vector<char*> with_short_options(const std::vector<char*>& arguments,
                                      std::vector<std::string>& storage) {
    // The words are stored first, so that pointers into them stay valid.
    storage.clear();
    // Each argument adds at most two stored words, so this reserve keeps storage from
    // reallocating, and the pointers already in result stay valid.
    storage.reserve(2 * arguments.size());
    std::vector<char*> result;
    auto add = [&](const std::string& word) {
        storage.push_back(word);
        result.push_back(storage.back().data());
    };
    bool optionsEnded = false;
    for (char* word : arguments) {
        if (!optionsEnded && std::strcmp(word, "--no-effects") == 0) {
            add("-E");
        } else if (!optionsEnded && std::strncmp(word, "--reverb=", 9) == 0) {
            add("-R");
            // "--reverb=30" becomes the two words "-R" and "30".
            add(word + 9);
        } else if (!optionsEnded && std::strcmp(word, "--reverb") == 0) {
            add("-R");
        } else {
            // The "--" itself is kept, and the words after it pass through unchanged, even long
            // forms.
            if (std::strcmp(word, "--") == 0) optionsEnded = true;
            result.push_back(word);
        }
    }
    return result;
}
