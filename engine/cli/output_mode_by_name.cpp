#include "engine/cli/output_mode_by_name.h"

#include <strings.h>

#include <cstring>

namespace {

struct NameEnding {
    const char* extension;
    const char* option;
};

// Extensions are compared without regard to case: "SONG.WAV" is a WAVE file too.
constexpr NameEnding NameEndings[] = {
    {".wav", "-Ow"}, {".flac", "-Of"}, {".ogg", "-Ov"}, {".oga", "-Ov"},
};
constexpr const char* RawOption = "-Or";

}  // namespace

const char* output_mode_option_for_name(const char* fileName) {
    size_t length = std::strlen(fileName);
    for (const NameEnding& ending : NameEndings) {
        size_t extensionLength = std::strlen(ending.extension);
        if (length > extensionLength &&
            strcasecmp(fileName + length - extensionLength, ending.extension) == 0)
            return ending.option;
    }
    return RawOption;
}
