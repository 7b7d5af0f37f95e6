// The Properties dialog (dialog 10000): shows player_settings and changes the record on OK.
// Nothing is written to the store here; the record is saved when the program ends.
//
// Every control carries its id in its object name ("control107") and in the property "id".
#pragma once

#include <QDialog>

#include <cstdint>

#include "player/player_settings.h"

class CommandActions;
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
    // device tuning and closes with DialogResultOk. An output file name longer than the store
    // keeps (StoredTextLimit bytes) is refused: the dialog stays open with a message.
    void accept() override;
    // Cancel: closes with DialogResultCancel and changes nothing.
    void reject() override;

private:
    void fillControls();
    CommandActions* actions_;
};

// Runs the dialog modally; DialogResultOk after OK, DialogResultCancel after Cancel.
int32_t run_properties_dialog(QWidget* owner, CommandActions* actions);

// An entry field's number: leading blanks, an optional sign, digits up to the first other
// character; no digits give 0; beyond 32 bits the value saturates.
int32_t entry_field_number(const QString& text);
