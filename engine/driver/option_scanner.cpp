#include "engine/driver/option_scanner.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

int report_error(OptionScanner& scanner) {
    errno = EINVAL;
    if (scanner.reportErrors)
        std::fprintf(stderr, "get command line option: %s\n", std::strerror(errno));
    // The position stays inside the argument: an unknown last letter leaves it at the end,
    // and the next call ends the options there.
    return '?';
}

}  // namespace

int scan_option(OptionScanner& scanner, int32_t argc, char** argv, const char* letters) {
    scanner.argument = nullptr;
    if (scanner.index >= argc) return -1;
    if (!scanner.position) {
        const char* word = argv[scanner.index];
        if (word[0] != '-') return -1;
        if (word[1] == '\0') return -1;  // "-" alone is a file name: standard input
        if (word[1] == '-') {           // "--anything" ends the options
            ++scanner.index;
            return -1;
        }
        scanner.position = word + 1;
    }
    char letter = *scanner.position;
    if (letter == '\0') return -1;
    ++scanner.position;
    const char* known = std::strchr(letters, letter);
    if (letter == ':' || !known) return report_error(scanner);

    if (known[1] != ':') {
        if (*scanner.position == '\0') {
            ++scanner.index;
            scanner.position = nullptr;
        }
        return letter;
    }
    if (*scanner.position != '\0') {
        scanner.argument = scanner.position;
        ++scanner.index;
    } else if (scanner.index + 1 < argc) {
        scanner.argument = argv[scanner.index + 1];
        scanner.index += 2;
    } else {
        return report_error(scanner);
    }
    scanner.position = nullptr;
    return letter;
}
