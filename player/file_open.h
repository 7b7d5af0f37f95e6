// File Open: the dialog that chooses the MIDI file Play starts.
#pragma once

#include <QString>

class QWidget;

// String ids of the dialog's title ("Open") and of its OK button ("~Open").
constexpr int32_t StringOpenTitle = 7;
constexpr int32_t StringOpenButton = 8;

// The filter File Open uses.
extern const char* const MidiFileFilter;  // "*.mid"

// Where the dialog starts: the folder of `fileName` (up to and including its last "/")
// followed by the filter when `fileName` names an existing file or folder, otherwise the
// filter alone.
QString open_dialog_start(const char* fileName, const char* filter);

// Shows the open-file dialog (title "Open", OK button "&Open") owned by `owner`, starting as
// open_dialog_start says for currentFileName. On OK stores the chosen path in currentFileName
// and returns true; Cancel returns false and changes nothing. A path longer than
// Play takes is refused with FilePathTooLongText and changes nothing either.
bool choose_midi_file(QWidget* owner, const char* filter);
