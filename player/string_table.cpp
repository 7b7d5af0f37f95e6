/*
 * Looks up fixed texts by numeric id in a constant table that is searched front to back. A missing
 * id gives null, which callers must check before using the text.
 */
#include "player/string_table.h"

namespace {

// One row of the table: the id that callers ask for, and a text with static lifetime, so the
// pointer that load_string returns stays valid.
struct StringEntry {
    int32_t id;
    const char* text;
};

// Several texts begin with a blank: they are bar labels shown beside an icon.
constexpr StringEntry stringTable[] = {
    {2, "OK to end this program?"},
    {7, "Open"},
    {8, "~Open"},
    {9, "*.*"},
    {10, "Failed to load resource string"},
    {11, "Failed to initiate open dialog"},
    {26, "Choose File Open to load a MIDI"},
    {27, "%s encountered in file %s line %ld"},
    {28, "Unknown Error encountered in file %s line %ld"},
    {29, "Error reading file."},
    {30, "Error - out of memory"},
    {31, "Error Message"},
    {101, "Load"},
    {306, "View"},
    {400, " Play"},
    {401, " Stop"},
    {402, " Pause"},
    {404, "Next"},
    {405, "Prev"},
    {406, " Forward"},
    {407, " Backward"},
    {411, "Prop"},
    {415, "Playmode"},
    {1100, "Load MIDI Files."},
    {1101, "Load new MIDI files."},
    {1200, "Player Controls."},
    {1306, "Change settings of dockable windows."},
    {1400, "Play currently loaded MIDI file."},
    {1401, "Stop playback."},
    {1402, "Pause playback, or resume it."},
    {1404, "Play the next song in the list."},
    {1405, "Play the previous song in the list, or the current one again from its start."},
    {1406, "Move forward in the song."},
    {1407, "Move backward in the song."},
    {1411, "Adjust user defined settings. (All settings are saved when the program ends.)"},
    {1415, "Select the way successive MIDIs are handled."},
    {1416, "Help topics and license info."},
};

}  // namespace

// A linear search is enough for a table of a few dozen rows. With a duplicate id the first row
// wins, and an id absent from the table, such as 3, returns null.
const char* load_string(int32_t id) {
    for (const StringEntry& entry : stringTable)
        if (entry.id == id) return entry.text;
    return nullptr;
}
