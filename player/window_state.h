// What the window keeps of itself from one run to the next, beside the player's settings
// (player_settings.h): its place and size, where its button bar and status line stand, the
// files opened last and the volume. They live in the same store, in the group "Window", and
// are written when the window closes; a store that the settings cannot use (no regular file)
// gives the first state and is left alone.
#pragma once

#include <QByteArray>
#include <QPoint>
#include <QStringList>

// How a dockable window was left.
enum class DockPlace { Docked, Floating, Hidden };

struct DockMemory {
    DockPlace place = DockPlace::Docked;
    bool shown = true;    // docked or floating, and seen
    QPoint floatCorner;   // where a floating one stood (its frame's top-left corner)
    bool hasFloatCorner = false;
};

struct WindowState {
    QByteArray geometry;  // QWidget::saveGeometry(); empty: the first place and size
    DockMemory bar;
    DockMemory status;
    QStringList recentFiles;  // newest first
    int volume = 100;
    QByteArray splitter;  // between the play list and the texts
};

constexpr int RecentFileCount = 10;

WindowState load_window_state();
void save_window_state(const WindowState& state);

// `path` first in `recent`, once, at most RecentFileCount entries.
void remember_recent_file(QStringList& recent, const QString& path);
