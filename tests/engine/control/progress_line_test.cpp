// The console's progress line at every terminal width: never as wide as the terminal, the
// name shortened in the middle between whole characters, the times kept, the current time
// never past the total.
#include "engine/control/progress_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int32_t Rate = 44100;

std::string line(int columns, const char* name, int32_t currentSeconds, int32_t totalSeconds) {
    char text[512];
    size_t length = format_progress_line(text, sizeof text, columns,
                                         ProgressView{name, currentSeconds * Rate,
                                                      totalSeconds * Rate, Rate});
    EXPECT_EQ(length, std::string(text).size());
    return text;
}

// Whether `text` is whole UTF-8 characters (no sequence cut short or begun in the middle).
bool wholeCharacters(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80   ? 1
                        : lead >= 0xF0 ? 4
                        : lead >= 0xE0 ? 3
                        : lead >= 0xC0 ? 2
                                       : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

TEST(ProgressLine, FitsEveryWidthAndKeepsTheTimes) {
    const char* names[] = {
        "song.mid",
        "a song whose name is much longer than forty characters, the usual limit.mid",
        "\xC3\xA9t\xC3\xA9 \xE2\x80\x94 chanson tr\xC3\xA8s tr\xC3\xA8s longue \xE6\x9B\xB2 "
        "\xE6\x9B\xB2 \xE6\x9B\xB2 avec des accents partout.mid",
    };
    for (const char* name : names) {
        for (int columns : {1, 5, 14, 15, 20, 30, 40, 60, 80, 132, 300}) {
            std::string text = line(columns, name, 61, 125);
            EXPECT_LT(int(text.size()), std::max(columns, 1)) << columns << " " << text;
            EXPECT_TRUE(wholeCharacters(text)) << columns << " " << text;
            if (columns > 15) {
                EXPECT_EQ(text.substr(text.size() - 12), " 1:01 / 2:05") << text;
            }
        }
    }
    EXPECT_EQ(line(80, "song.mid", 61, 125),
              "song.mid [##############----------------] 1:01 / 2:05");
    // The name gives way in the middle; its end stays.
    std::string narrow = line(40, names[1], 61, 125);
    EXPECT_EQ(narrow.size(), 39u);
    EXPECT_NE(narrow.find("a so...t.mid ["), std::string::npos) << narrow;
}

TEST(ProgressLine, NeverShowsATimePastTheTotalAndMakesControlCharactersVisible) {
    EXPECT_EQ(line(80, "tail.mid", 9, 8), "tail.mid [##############################] 0:08 / 0:08");
    EXPECT_EQ(line(80, "a\tb\033[2Jc.mid", 0, 8),
              "a?b?[2Jc.mid [------------------------------] 0:00 / 0:08");
}

}  // namespace
