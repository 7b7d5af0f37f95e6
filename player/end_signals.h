// The ways a session ends the player other than its window's close: SIGTERM (a system that
// shuts down, `kill`), SIGHUP (the terminal or the session gone), SIGINT (Ctrl+C) and the
// session manager's logout. Each ends the program through its event loop, as a close does,
// so that the settings are saved on the way out.
#pragma once

class QApplication;

// Installs the signal handlers and the logout hook. Call once on the main thread, after the
// application object exists.
void end_on_session_signals(QApplication& application);

// The signal that ended the program, or 0.
int received_end_signal();
