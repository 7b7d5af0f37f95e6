// The plug-in's message boxes and its Registry Path dialog, shown on the desktop (no owner
// window), modal: the calling thread waits until the user has answered.
#pragma once

#include <string>

enum class MessageIcon { None, Information };

void show_plugin_message(const std::string& text, const std::string& title, MessageIcon icon);

// Results of the Registry Path dialog.
constexpr int DialogOk = 1;
constexpr int DialogCancel = 2;
// Longest text the dialog's buffer holds (257 bytes with the terminator).
constexpr int RegistryPathTextLimit = 256;

// The "Registry Path" dialog: the entry field starts with `*directory`; OK stores the field's
// text there and returns DialogOk; Cancel returns DialogCancel and leaves it alone.
int run_registry_path_dialog(std::string* directory);

// Object names of the dialog's parts, by which a program driving it finds them.
constexpr const char* RegistryPathDialogName = "registryPath";
constexpr const char* RegistryPathEntryName = "directory";
