/*
 * Builds the player's main view: the song's name and state, a position slider with elapsed and
 * total time, a volume slider, the play list and the song's text lines beside it. A 100 ms timer
 * calls tick, which reads song_clock to move the slider and highlight the line being sung. refresh
 * brings the view in line with the shared SongList, showing the entry that plays or else the
 * list's current one. engineEvent records failed entries, which markList shows as marks.
 * PlayListView passes double clicks, drops and Delete to the player through play_entry,
 * play_files, remove_entries and the list's reorder.
 */
#include "player/song_view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QProxyStyle>
#include <QSlider>
#include <QSplitter>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "player/engine_link.h"
#include "player/play_control.h"
#include "player/song_list.h"
#include "player/player_thread.h"

namespace {

// The timer's period: ten updates of time, slider and text line each second.
constexpr int ClockMs = 100;

// A click on the slider's groove puts the handle there at once, and a drag goes on from it,
// as the position bars of music players do.
class JumpingSliderStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        // This hint makes a left click set the value at the clicked point instead of paging toward
        // it.
        if (hint == QStyle::SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// The local files among dropped URLs.
std::vector<std::string> droppedFiles(const QMimeData* data) {
    std::vector<std::string> files;
    // URLs that are not local files are dropped without a word.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
    return files;
}

// The marks of the list: a triangle before the entry that plays, an exclamation mark before
// one that could not be played. Their colours are not the bar's, whose Play and Stop colours
// tell a screen reader of the bar's state.
QIcon listMark(bool failed) {
    // The marks are drawn at run time on a 12 by 12 transparent picture: an orange disc with a
    // white bar and dot for a failure, a blue triangle for the entry that plays.
    QPixmap picture(12, 12);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (failed) {
        painter.setBrush(QColor(0xE0, 0x80, 0x00));
        painter.drawEllipse(QRectF(0.5, 0.5, 11, 11));
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(5, 2.5, 2, 5));
        painter.drawRect(QRectF(5, 8.5, 2, 1.5));
    } else {
        painter.setBrush(QColor(0x20, 0x60, 0xC0));
        const QPointF triangle[] = {{2, 1}, {11, 6}, {2, 11}};
        painter.drawPolygon(triangle, 3);
    }
    return QIcon(picture);
}

// Files dragged from elsewhere are taken as a copy; the list's own items move.
bool acceptedFromOutside(QDropEvent* event, const QWidget* view) {
    // A drag whose source is this view is one of its own rows moving, and is left to the base
    // class.
    if (event->source() == view || !event->mimeData()->hasUrls()) return false;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

}  // namespace

// Negative values show as 0:00; for example 65 gives 1:05 and 3725 gives 1:02:05.
QString time_text(int64_t seconds) {
    seconds = std::max<int64_t>(seconds, 0);
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

PlayListView::PlayListView(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("playList"));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // InternalMove lets the user drag rows into a new order; dropEvent then passes that order to
    // the SongList.
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setAcceptDrops(true);
    setUniformItemSizes(true);
    // An activated row, by double click or Enter, is played through play_entry with its row
    // number.
    connect(this, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { play_entry(row(item)); });
}

std::vector<uint64_t> PlayListView::selectedEntries() const {
    std::vector<uint64_t> ids;
    // Ids come back in row order, read from each item's Qt::UserRole data, where rebuildList
    // stores them.
    for (int row = 0; row < count(); ++row)
        if (item(row)->isSelected()) ids.push_back(item(row)->data(Qt::UserRole).toULongLong());
    return ids;
}

void PlayListView::dragEnterEvent(QDragEnterEvent* event) {
    if (!acceptedFromOutside(event, this)) QListWidget::dragEnterEvent(event);
}

void PlayListView::dragMoveEvent(QDragMoveEvent* event) {
    if (!acceptedFromOutside(event, this)) QListWidget::dragMoveEvent(event);
}

void PlayListView::dropEvent(QDropEvent* event) {
    if (acceptedFromOutside(event, this)) {
        // Files dropped from outside go to play_files, and the list is not reordered.
        play_files(droppedFiles(event->mimeData()));
        return;
    }
    QListWidget::dropEvent(event);
    // The items stand in their new order: the list follows them.
    std::vector<uint64_t> order;
    for (int row = 0; row < count(); ++row) order.push_back(item(row)->data(Qt::UserRole).toULongLong());
    // Ids missing from the list are passed over by reorder, so a row removed meanwhile does no
    // harm.
    player_song_list().reorder(order);
    refresh_player_state();
}

void PlayListView::keyPressEvent(QKeyEvent* event) {
    // Delete removes only when rows are selected; other keys keep the list's usual handling.
    if (event->key() == Qt::Key_Delete && !selectedEntries().empty()) {
        remove_entries(selectedEntries());
        return;
    }
    QListWidget::keyPressEvent(event);
}

SongView::SongView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("songView"));
    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("songName"));
    name_->setTextFormat(Qt::PlainText);
    QFont big = name_->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.25);
    name_->setFont(big);
    name_->setMinimumWidth(1);  // a long name is cut, it never widens the window
    state_ = new QLabel(this);
    state_->setObjectName(QStringLiteral("songState"));

    elapsed_ = new QLabel(time_text(0), this);
    elapsed_->setObjectName(QStringLiteral("elapsedTime"));
    total_ = new QLabel(QStringLiteral("-:--"), this);
    total_->setObjectName(QStringLiteral("totalTime"));
    position_ = new QSlider(Qt::Horizontal, this);
    position_->setObjectName(QStringLiteral("positionSlider"));
    auto* jumping = new JumpingSliderStyle;
    // setStyle does not take ownership of the style, so it is parented to the slider to be deleted
    // with it.
    jumping->setParent(position_);
    position_->setStyle(jumping);
    position_->setToolTip(QStringLiteral("Position in the song"));
    position_->setFocusPolicy(Qt::NoFocus);
    volume_ = new QSlider(Qt::Horizontal, this);
    volume_->setObjectName(QStringLiteral("volumeSlider"));
    volume_->setRange(0, 100);
    // The slider starts at the player's current volume, in percent from 0 to 100.
    volume_->setValue(playback_volume());
    volume_->setMaximumWidth(100);
    volume_->setFocusPolicy(Qt::NoFocus);
    auto* volumeLabel = new QLabel(QStringLiteral("Volume"), this);
    volumeLabel->setBuddy(volume_);

    list_ = new PlayListView(this);
    texts_ = new QListWidget(this);
    texts_->setObjectName(QStringLiteral("songTexts"));
    texts_->setFocusPolicy(Qt::NoFocus);
    texts_->setSelectionMode(QAbstractItemView::SingleSelection);
    texts_->setWordWrap(true);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("listSplitter"));
    splitter_->addWidget(list_);
    splitter_->addWidget(texts_);
    splitter_->setChildrenCollapsible(false);

    auto* top = new QHBoxLayout;
    top->addWidget(name_, 1);
    top->addWidget(state_);
    auto* time = new QHBoxLayout;
    time->addWidget(elapsed_);
    time->addWidget(position_, 1);
    time->addWidget(total_);
    time->addSpacing(8);
    time->addWidget(volumeLabel);
    time->addWidget(volume_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(4);
    layout->addLayout(top);
    layout->addLayout(time);
    layout->addWidget(splitter_, 1);

    connect(position_, &QSlider::sliderMoved, this,
            [this](int ms) { elapsed_->setText(time_text(ms / 1000)); });
    connect(position_, &QSlider::sliderReleased, this, [this] { seekToSlider(); });
    connect(position_, &QSlider::actionTriggered, this, [this](int) {
        // A click or a key step on the slider seeks at once, but not during a drag and not while
        // tick sets the value itself.
        if (!position_->isSliderDown() && !updatingSlider_) seekToSlider();
    });
    connect(volume_, &QSlider::valueChanged, this, [this](int percent) {
        set_playback_volume(percent);
        volume_->setToolTip(QStringLiteral("Volume: %1 %").arg(percent));
    });
    volume_->setToolTip(QStringLiteral("Volume: %1 %").arg(volume_->value()));

    // The view starts with no song, showing "No song chosen" with the text list hidden; refresh
    // then finds the real one.
    showSong(0, "");
    clock_.setInterval(ClockMs);
    connect(&clock_, &QTimer::timeout, this, [this] { tick(); });
    clock_.start();
    refresh();
}

QString SongView::stateText() const {
    // devicePaused only matters while the list plays; a stopped list reads as Stopped whatever it
    // holds.
    if (!list_playing()) return QStringLiteral("Stopped");
    return devicePaused ? QStringLiteral("Paused") : QStringLiteral("Playing");
}

void SongView::refresh() {
    // The song spoken of: the one that plays, else the list's current one.
    SongList& list = player_song_list();
    SongClock clock = song_clock();
    uint64_t entry = 0;
    std::string path;
    // An entryId of 0 means nothing plays; an id no longer in the list gives -1, and the current
    // entry is shown instead.
    int index = clock.entryId != 0 ? list.index_of(clock.entryId) : -1;
    if (index < 0) index = list.current();
    if (index >= 0) {
        SongList::Entry shown = list.entries()[size_t(index)];
        entry = shown.id;
        path = shown.path;
    }
    // showSong reads the song file for its words, so it runs only when the entry or its path has
    // changed.
    if (entry != shownEntry_ || path != shownPath_) showSong(entry, path);
    state_->setText(stateText());
    rebuildList();
    // markList comes after showSong because it bolds the row of shownEntry_.
    markList();
    tick();
}

void SongView::engineEvent(const EngineEvent& event) {
    // Failures are kept by entry id, so the mark follows the entry through reorders; a later
    // successful start clears it.
    if (event.kind == EngineEvent::SongFailed) failures_[event.entryId] = QString::fromStdString(event.text);
    if (event.kind == EngineEvent::SongStarted) failures_.erase(event.entryId);
}

void SongView::showSong(uint64_t entryId, const std::string& path) {
    shownEntry_ = entryId;
    shownPath_ = path;
    songTexts_ = path.empty() ? SongTexts() : read_song_texts(path);
    songName_ = path.empty() ? QString() : song_display_name(songTexts_, path);
    name_->setText(songName_.isEmpty() ? QStringLiteral("No song chosen") : songName_);
    name_->setToolTip(QString::fromStdString(path));
    texts_->clear();
    for (const SongLine& line : songTexts_.lines) texts_->addItem(line.text);
    // A song without words leaves the whole width to the list.
    texts_->setVisible(!songTexts_.lines.empty());
}

void SongView::rebuildList() {
    std::vector<SongList::Entry> entries = player_song_list().entries();
    // Rows are compared with the list by id and order, so an unchanged list keeps its items,
    // scroll place and selection.
    bool same = int(entries.size()) == list_->count();
    for (size_t i = 0; same && i < entries.size(); ++i)
        same = list_->item(int(i))->data(Qt::UserRole).toULongLong() == entries[i].id;
    if (same) return;
    std::vector<uint64_t> selected = list_->selectedEntries();
    list_->clear();
    for (const SongList::Entry& entry : entries) {
        QString path = QString::fromStdString(entry.path);
        // An empty SongTexts makes the name the file's base name, so building the list reads none
        // of the files.
        auto* item = new QListWidgetItem(song_display_name(SongTexts(), entry.path), list_);
        item->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(entry.id));
        item->setToolTip(path);
        // Without ItemIsDropEnabled no row accepts a drop onto itself, so a move lands between
        // rows.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        if (std::find(selected.begin(), selected.end(), entry.id) != selected.end())
            item->setSelected(true);
    }
}

void SongView::markList() {
    // Kept for the process: a picture must not outlive the application's end.
    static const QIcon& playing = *new QIcon(listMark(false));
    static const QIcon& failed = *new QIcon(listMark(true));
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        uint64_t id = item->data(Qt::UserRole).toULongLong();
        bool current = id == shownEntry_;
        QFont font = item->font();
        font.setBold(current);
        item->setFont(font);
        auto failure = failures_.find(id);
        if (failure != failures_.end()) {
            item->setIcon(failed);
            // The failure's text replaces the path as the tool tip.
            item->setToolTip(failure->second);
        } else {
            item->setIcon(current ? playing : QIcon());
        }
        // Screen readers learn the current row from this description, since the bold font and the
        // triangle are only seen.
        item->setData(Qt::AccessibleDescriptionRole,
                      current ? QStringLiteral("current song") : QString());
    }
}

void SongView::tick() {
    SongClock clock = song_clock();
    bool playing = list_playing();
    int64_t heardMs = 0;
    int64_t totalMs = int64_t(songTexts_.lengthSeconds * 1000);
    // Engine time counts only for the shown entry with known frames and rate: 2,646,000 heard
    // frames at 44100 give 60,000 ms.
    if (playing && clock.entryId == shownEntry_ && clock.totalFrames > 0 && clock.rate > 0) {
        heardMs = clock.heardFrames * 1000 / clock.rate;
        totalMs = clock.totalFrames * 1000 / clock.rate;
    } else if (playing) {
        // Between two songs the clock speaks of no shown song, so the slider keeps its place
        // instead of jumping to 0.
        heardMs = position_->value();  // between two songs
    }
    lengthMs_ = totalMs;
    // The length to the nearest second: the engine's timing leaves a minute a frame short.
    total_->setText(totalMs > 0 ? time_text((totalMs + 500) / 1000) : QStringLiteral("-:--"));
    position_->setEnabled(playing && clock.totalFrames > 0);
    if (!position_->isSliderDown()) {
        updatingSlider_ = true;
        // QSlider holds an int, so the range is capped at INT32_MAX milliseconds.
        position_->setRange(0, int(std::min<int64_t>(totalMs, INT32_MAX)));
        // While the user holds the handle, tick leaves the slider and the elapsed label alone.
        position_->setValue(int(heardMs));
        updatingSlider_ = false;
        elapsed_->setText(time_text(heardMs / 1000));
    }
    int line = line_at(songTexts_, double(heardMs) / 1000);
    // A stopped song highlights no line, even when the slider stands inside it.
    if (!playing) line = -1;
    // The row changes only when the line does, so the view is not scrolled back to it every 100
    // ms.
    if (line != texts_->currentRow()) {
        texts_->setCurrentRow(line);
        if (line >= 0) texts_->scrollToItem(texts_->item(line), QAbstractItemView::PositionAtCenter);
    }
}

void SongView::seekToSlider() {
    SongClock clock = song_clock();
    if (clock.entryId == 0 || clock.rate <= 0) return;
    // Milliseconds become frames at the engine's rate: 30,000 ms at 44100 frames a second seeks to
    // frame 1,323,000; with no song or no rate nothing happens.
    seek_to_frame(int64_t(position_->sliderPosition()) * clock.rate / 1000);
}
