// The main window's client area: what plays and the play list. At the top the song's name
// and whether it plays, is paused or stopped; below, the time heard and the song's length on
// either side of a position slider (dragging it moves in the song, and the playing song does
// not move it while it is held), and the volume; then the play list, with the entry that
// plays marked, beside the song's texts, the line reached marked as the song plays.
//
// The list: a double-click (or Enter) plays an entry, Delete removes the selected ones,
// dragging reorders them, and files dropped on it are played as the play mode says.
#pragma once

#include <QListWidget>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "player/song_texts.h"

class QLabel;
class QSlider;
class QSplitter;
struct EngineEvent;

// The play list as the window shows it; each item carries its entry's id (Qt::UserRole).
class PlayListView : public QListWidget {
public:
    explicit PlayListView(QWidget* parent);

    std::vector<uint64_t> selectedEntries() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class SongView : public QWidget {
public:
    explicit SongView(QWidget* parent);

    // Brings everything up to date with the player (its state, the list, the song).
    void refresh();
    // A song started or could not be played.
    void engineEvent(const EngineEvent& event);

    // The song the window speaks of (the one that plays, else the list's current one): its
    // name, or "" when the list is empty.
    QString songName() const { return songName_; }
    // "Playing", "Paused" or "Stopped".
    QString stateText() const;
    // The song's length as the engine gives it while it plays, else as read from the file;
    // 0 when unknown.
    int64_t lengthMs() const { return lengthMs_; }

    QLabel* nameLabel() const { return name_; }
    QLabel* stateLabel() const { return state_; }
    QLabel* elapsedLabel() const { return elapsed_; }
    QLabel* totalLabel() const { return total_; }
    QSlider* positionSlider() const { return position_; }
    QSlider* volumeSlider() const { return volume_; }
    PlayListView* playList() const { return list_; }
    QListWidget* songTexts() const { return texts_; }
    QSplitter* splitter() const { return splitter_; }

    // Brings the time, the slider and the texts up to date (a timer does it while a song
    // plays).
    void tick();

private:
    void showSong(uint64_t entryId, const std::string& path);
    void rebuildList();
    void markList();
    void seekToSlider();

    QLabel* name_;
    QLabel* state_;
    QLabel* elapsed_;
    QLabel* total_;
    QSlider* position_;
    QSlider* volume_;
    PlayListView* list_;
    QListWidget* texts_;
    QSplitter* splitter_;
    QTimer clock_;

    uint64_t shownEntry_ = 0;
    std::string shownPath_;
    SongTexts songTexts_;
    QString songName_;
    std::map<uint64_t, QString> failures_;  // entries that could not be played, and why
    bool updatingSlider_ = false;
    int64_t lengthMs_ = 0;
};

// "m:ss", or "h:mm:ss" from an hour on.
QString time_text(int64_t seconds);
