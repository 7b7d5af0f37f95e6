// The main menu (menu 1) and the button bar (menu 30). Both hold the same actions, one per
// command id (command_actions.h); every item and submenu carries its id in the property
// "commandId".
#pragma once

#include <cstdint>

#include <QString>

class CommandActions;
class QMenuBar;
class QToolBar;
class QWidget;

constexpr int32_t SeparatorId = 65535;
constexpr int32_t SeparatorBitmap = 10041;  // names no picture: a separator shows a gap

enum WindowCommand : int32_t {
    CmdFileMenu = 100,
    CmdFileOpen = 101,
    CmdExit = 102,
    CmdPlayerMenu = 200,
    CmdAbout = 305,
    CmdLicense = 306,     // also the id of the View submenu, which sends no command
    CmdViewSubmenu = 306,
    CmdPlayModeMenu = 415,
    CmdHelpMenu = 416,
};

// A menu text of the string table ("~" before the mnemonic) as Qt writes it ("&").
QString menu_text(const char* text);

// Fills `bar` with the main menu: "~File", "~Player", "Play Mode", "Properties...", "~View",
// "~Help".
void build_main_menu(QMenuBar* bar, CommandActions& actions);

// The button bar with its eleven items, left to right: Open, Play, Stop, Pause, Prev, Next,
// Skip Backward, Skip Forward, with three separators.
QToolBar* create_button_bar(CommandActions& actions, QWidget* parent);
