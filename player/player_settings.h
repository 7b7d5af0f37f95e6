// The player's fifteen stored settings: read from the user's settings store when the main
// window is created, edited by the Properties dialog and the Play Mode menu, written back
// when the main window is destroyed. The store is the INI file of organisation "Vorlagh",
// application "KELVRANDEMON", group "Settings" (on Linux
// $XDG_CONFIG_HOME/Vorlagh/KELVRANDEMON.conf); each field below is one value of that group.
#pragma once

#include <cstdint>
#include <string>

// Play modes: what Play does while a play list runs, and what a closed web page does.
enum PlayMode : int32_t {
    PlayModeDefault = 1000,    // append to the running list; a closed page stops playback
    PlayModeLoadOnNew = 1001,  // stop the running list and start the new file
    PlayModePlaylist = 1002,   // append to the running list
};

// Fixed text fields, terminator included.
constexpr int32_t PriorityTextSize = 52;   // at most 51 characters
constexpr int32_t OutputFileSize = 256;    // at most 255 characters
// Longest string the store hands back: longer stored strings count as missing.
constexpr int32_t StoredTextLimit = 254;

// The four priority texts, in the order the dialog lists them, and their classes.
extern const char* const priorityTexts[4];  // "Time Critical", "Foreground Server", ...

struct PlayerSettings {
    int32_t bitness = 1;          // "bitness": 0 = 8-bit (letter 8), other = 16-bit (letter 1)
    int32_t buffers = 40;         // "buffers": audio device buffers; base of the water marks
    int32_t playmode = PlayModeDefault;  // "playmode": a PlayMode (other values are kept)
    int32_t samplingRate = 44100;  // "sampling rate": Hz (engine -s)
    int32_t voices = 256;          // "voices": polyphony (engine -p)
    int32_t controlRatio = 255;    // "control ratio": frames per control period (engine -C)
    uint8_t output = 'd';          // "output": d device, r raw data, w RIFF WAVE; stored as a number
    int32_t encoding = 0;          // "encoding": 0 = mu-law (letter U), other = linear (letter l)
    int32_t stereo = 1;            // "stereo": 0 = mono (letter M), other = stereo (letter S)
    int32_t signedSamples = 1;     // "signed": 0 = signed (letter s), other = unsigned (letter u)
    char TCPri[PriorityTextSize] = "Time Critical";      // "TCPri": Time Critical row
    char HPPri[PriorityTextSize] = "Foreground Server";  // "HPPri": High Priority row
    char NPPri[PriorityTextSize] = "Normal (Normal 0)";  // "NPPri": Normal Priority row
    char ITPri[PriorityTextSize] = "Idle Time";          // "ITPri": Idle Time row
    char outputFile[OutputFileSize] = "output.wav";      // "output file": engine -o
};

// The process's record; used on the main thread only.
extern PlayerSettings player_settings;

// Reads the fifteen values into player_settings (a value that is missing, not of its kind,
// beyond 32 bits or longer than its field gives the default; so does a value out of the range
// below, with a notice), then applies the device tuning. A settings file that is no regular
// file (a FIFO would hold the program for good) or too large to be one, or that cannot be
// read, gives all the defaults, with a notice.
void load_player_settings();
// What the last load found wrong, in sentences for the user (also written to standard error);
// empty when nothing.
const std::string& player_settings_notice();
// Writes the fifteen values: the numbers as numbers, the texts as texts. A settings file that
// is no regular file is left alone; failures are told on standard error.
void save_player_settings();
// The store's file: $XDG_CONFIG_HOME/Vorlagh/KELVRANDEMON.conf.
std::string player_settings_path();
// Why the store's file cannot be used ("" when it can, or when there is none yet). Looked at
// before the store is opened: the store reads its whole file when it opens, and a FIFO would
// hold it (and the window) for good.
std::string player_settings_file_problem();

// The values a setting may take: those the engine takes (anything else would stop every song)
// and the play modes there are.
bool play_mode_known(int32_t mode);             // 1000..1002
bool sampling_rate_in_range(int32_t rate);      // 100..192000 Hz, or 1..99 read as kHz
bool voices_in_range(int32_t voices);           // 1..512
bool control_ratio_in_range(int32_t ratio);     // 1..255
bool output_letter_known(uint8_t letter);       // a letter of the engine's output modes
// Sets the device's buffer count, water marks and row classes from player_settings.
void apply_dart_tuning();
// The priority class a row text stands for; `currentClass` when the text is none of the four
// (compared whole and case-sensitive).
int32_t priority_class_from_text(const char* text, int32_t currentClass);

// Copies `text` into a field of `size` bytes when it fits (at most size - 1 bytes); returns
// false and leaves the field alone otherwise.
bool copy_text_field(char* field, int32_t size, const char* text);
