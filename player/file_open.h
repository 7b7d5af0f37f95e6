// File Open: the dialog that chooses the MIDI file Play starts.
#pragma once

#include <QString>

#include <string>
#include <vector>

class QWidget;

// String ids of the dialog's title ("Open") and of its OK button ("~Open").
constexpr int32_t StringOpenTitle = 7;
constexpr int32_t StringOpenButton = 8;

// The patterns of the MIDI files File Open lists first; "All files" is the other choice.
extern const char* const MidiFileFilter;  // "*.mid *.midi *.kar *.rmi"

// Where the dialog starts: the folder of `fileName` (up to and including its last "/")
// followed by the filter when `fileName` names an existing file or folder, otherwise the
// filter alone.
QString open_dialog_start(const char* fileName, const char* filter);

// Shows the open-file dialog (title "Open", OK button "&Open", or `title` with its own button
// when given) owned by `owner`, starting as open_dialog_start says for currentFileName, with
// the MIDI files listed and all files as the other choice; several files may be chosen. On OK
// returns the chosen paths in the order listed; Cancel returns none and changes nothing.
std::vector<std::string> choose_midi_files(QWidget* owner, const char* title = nullptr);
