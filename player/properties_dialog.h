// The Properties dialog (dialog 10000): shows player_settings and changes the record on OK.
// Nothing is written to the store here; the record is saved when the program ends.
//
// Every button shows and sets what its label names, and the format groups show what the
// output chosen really writes (the sound card and a WAVE file take linear samples only, signed
// at 16 bits and unsigned at 8); the stored values keep their meaning.
//
// Every control carries its id in its object name ("control107") and in the property "id".
#pragma once

#include <QDialog>

#include <cstdint>

#include "player/player_settings.h"

class CommandActions;
class QScrollArea;
class QString;

constexpr int32_t PropertiesDialogId = 10000;
constexpr int32_t DialogResultOk = 1;
constexpr int32_t DialogResultCancel = 2;

class PropertiesDialog : public QDialog {
public:
    // `actions` (may be null) gets the play-mode check marks on OK.
    PropertiesDialog(CommandActions* actions, QWidget* owner);

    // The control with the given id, or null.
    QWidget* control(int32_t id) const;

    // OK: copies the controls into the record, marks the play mode in the menu, applies the
    // device tuning and closes with DialogResultOk. A number out of its range (settings_ranges.h)
    // or an output file name longer than the store keeps (StoredTextLimit bytes) is refused:
    // the dialog stays open with a message that says so, the field in question chosen.
    void accept() override;
    // Cancel: closes with DialogResultCancel and changes nothing.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillControls();
    char chosenOutput() const;
    void showFormat();
    void fitScreen();

    CommandActions* actions_;
    QScrollArea* body_ = nullptr;
    // The format as chosen so far (bitness, encoding, sign), kept for a group while it does
    // not matter for the output chosen.
    PlayerSettings chosen_;
};

// Runs the dialog modally; DialogResultOk after OK, DialogResultCancel after Cancel.
int32_t run_properties_dialog(QWidget* owner, CommandActions* actions);

// An entry field's number: leading blanks, an optional sign, digits up to the first other
// character; no digits give 0; beyond 32 bits the value saturates.
int32_t entry_field_number(const QString& text);
