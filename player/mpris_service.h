// The player on the session bus, as desktops and their media keys expect of a music player
// (the MPRIS 2 interfaces, as "org.mpris.MediaPlayer2.kelvran"): what plays (title, length,
// position, playing, paused or stopped), the volume, and the commands Play, Pause, PlayPause,
// Stop, Next, Previous, Seek, SetPosition, OpenUri, Raise and Quit, which run as the window's
// own commands do.
#pragma once

class CommandDispatcher;
class MainWindow;

// Offers the player on the session bus named by DBUS_SESSION_BUS_ADDRESS; without one (or
// when the bus refuses) the player simply goes without, and false is returned. Main thread,
// once the window's commands are installed; the window must outlive the service.
bool start_mpris_service(CommandDispatcher& dispatcher, MainWindow& window);

// The bus name taken, or "" when none.
const char* mpris_bus_name();
