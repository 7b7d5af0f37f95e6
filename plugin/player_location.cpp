/*
 * Gets a player running for a new instance. It switches hand-off messages to message boxes and
 * searches for the player's window; only when no player runs does it read the stored folder. While
 * that folder holds no player program, it loops through the Registry Path dialog, storing each
 * entry, and then starts the player from the folder it ends with.
 */
#include "plugin/player_location.h"

#include "plugin/player_hand_off.h"
#include "plugin/plugin_dialogs.h"
#include "plugin/plugin_settings.h"

const char* const DemonNotFoundTitle = "KELVAN Demon NOT Found Error!";
const char* const DemonNotFoundFirstText =
    "The demon was not found in this dir please select again.  This is the first execution of "
    "the plugin, or you moved the demon.  Please update the registry to reflect the current "
    "configuration.  You can update the registry at any time by hitting the right mouse button "
    "in any KELVRAN plugin window.";
const char* const DemonNotFoundAgainText = "The demon was not found in this dir please select again.";

namespace {

void messageBox(const std::string& text, const std::string& title) {
    show_plugin_message(text, title, MessageIcon::Information);
}

}  // namespace

void use_message_boxes() { set_hand_off_messages(messageBox); }

std::string ask_player_directory(const std::string& current) {
    std::string directory = current;
    std::string buffer = current;
    // Each OK stores the entered folder at once, even one without the program, so a later Cancel
    // leaves the last entry stored and returned.
    while (run_registry_path_dialog(&buffer) == DialogOk) {
        write_player_directory(buffer);
        directory = buffer;
        // The loop ends at the first entered folder that holds the player program.
        if (player_program_exists(directory)) break;
        show_plugin_message(DemonNotFoundAgainText, DemonNotFoundTitle, MessageIcon::Information);
    }
    return directory;
}

void find_or_start_player() {
    use_message_boxes();
    // A player that does not answer, or a runtime folder that cannot be used, has been
    // reported: starting one more player would not help.
    if (search_for_player() != PlayerSearch::Missing) return;
    std::string directory = read_player_directory();
    if (!player_program_exists(directory)) {
        show_plugin_message(DemonNotFoundFirstText, DemonNotFoundTitle, MessageIcon::Information);
        directory = ask_player_directory(directory);
    }
    // After a Cancel the folder may still lack the program; start_player then returns false
    // without a message.
    start_player(directory);
}
