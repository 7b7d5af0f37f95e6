/*
 * Publishes the player on the session bus as a virtual object at the MPRIS object path, answering
 * property reads and method calls from the window's commands and current state. handleMessage
 * routes each message by interface. Properties calls are built from properties(), root methods
 * post window commands, and player methods go through playerMethod, which sends dispatcher
 * commands. announceChanges keeps announced_, the player properties last signalled, and sends only
 * what differs. start_mpris_service runs it once and then on every player observer call and volume
 * slider change. busName keeps the bus name taken so that mpris_bus_name can return it.
 */
#include "player/mpris_service.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSlider>
#include <QUrl>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/command_dispatcher.h"
#include "player/engine_link.h"
#include "player/main_menu.h"
#include "player/main_window.h"
#include "player/play_control.h"
#include "player/song_list.h"
#include "player/song_view.h"

namespace {

const QString ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString RootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// The track id given in Metadata when nothing can be described; the map then holds no other key.
const QString NoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// Stays empty until a bus name is held, so mpris_bus_name returns "" before that or after a failed
// start.
std::string busName;

// Returned by introspect. It lists every method and property that handleMessage and properties()
// answer. Rate is declared writable, but Set only acts on Volume.
const char* const Introspection = R"(
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg name="Offset" type="x" direction="in"/></method>
    <method name="SetPosition">
      <arg name="TrackId" type="o" direction="in"/>
      <arg name="Position" type="x" direction="in"/>
    </method>
    <method name="OpenUri"><arg name="Uri" type="s" direction="in"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="readwrite"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
)";

// One instance per process, created by start_mpris_service. It reads state from the window, song
// list and song clock, and acts only through the dispatcher and the free play functions.
class MprisObject : public QDBusVirtualObject {
public:
    // connection_ is kept for signals sent outside a call (announceChanges, seekTo); replies go
    // through the connection passed to handleMessage.
    MprisObject(CommandDispatcher& dispatcher, MainWindow& window, QDBusConnection connection)
        : dispatcher_(dispatcher), window_(window), connection_(std::move(connection)) {}

    QString introspect(const QString&) const override { return QString::fromUtf8(Introspection); }

    // Returns true once a reply has been sent. Returning false leaves the message unhandled, which
    // happens for unknown members and wrong argument counts.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString interface = message.interface();
        const QString member = message.member();
        const QList<QVariant> arguments = message.arguments();
        if (interface == PropertiesInterface) {
            // arguments[0] is the interface and arguments[1] the property name. The whole map for
            // that interface is built and one value is picked, so an unknown interface yields an
            // empty map and an UnknownProperty error.
            if (member == QLatin1String("Get") && arguments.size() == 2) {
                QVariantMap all = properties(arguments[0].toString());
                QString name = arguments[1].toString();
                if (!all.contains(name)) {
                    connection.send(message.createErrorReply(QDBusError::UnknownProperty, name));
                    return true;
                }
                // Wrapped in QDBusVariant so that the value goes out as a variant, as Get's reply
                // requires.
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(all.value(name)))));
                return true;
            }
            if (member == QLatin1String("GetAll") && arguments.size() == 1) {
                // An unknown interface gets an empty map rather than an error.
                connection.send(message.createReply(properties(arguments[0].toString())));
                return true;
            }
            if (member == QLatin1String("Set") && arguments.size() == 3) {
                // The new value arrives as a QDBusVariant inside the QVariant and is unwrapped
                // here.
                QVariant value = arguments[2].value<QDBusVariant>().variant();
                // Bus volume 0.0–1.0 maps to the slider's 0–100; for example, 0.456 becomes 46,
                // and 1.7 is clamped to 100. A changed slider value then triggers announceChanges
                // through the connection made at start.
                if (arguments[1].toString() == QLatin1String("Volume"))
                    window_.songView()->volumeSlider()->setValue(
                        int(std::lround(std::clamp(value.toDouble(), 0.0, 1.0) * 100)));
                // Any other property, Rate included, still gets an empty success reply and nothing
                // changes.
                connection.send(message.createReply());
                return true;
            }
            return false;
        }
        // A message with no interface counts as root only for Raise and Quit. Other members
        // without an interface fall through to the player methods.
        if (interface == RootInterface || (interface.isEmpty() && (member == QLatin1String("Raise") ||
                                                                    member == QLatin1String("Quit")))) {
            if (member == QLatin1String("Raise")) dispatcher_.post(CmdShowWindow);
            else if (member == QLatin1String("Quit")) dispatcher_.post(CmdExit);
            else return false;
            connection.send(message.createReply());
            return true;
        }
        // Player methods are taken from the player interface or from messages that name no
        // interface.
        if (interface != PlayerInterface && !interface.isEmpty()) return false;
        // Reply only for recognised members; playerMethod reports true even when the call changed
        // nothing.
        if (!playerMethod(member, arguments)) return false;
        connection.send(message.createReply());
        return true;
    }

    // Tells the bus what has changed since it was last told.
    void announceChanges() {
        QVariantMap now = properties(PlayerInterface);
        now.remove(QStringLiteral("Position"));  // asked for, never announced
        QVariantMap changed;
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            if (announced_.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
        // Stored before the empty check, so the next call compares against this state either way.
        announced_ = now;
        if (changed.isEmpty()) return;
        QDBusMessage signal = QDBusMessage::createSignal(ObjectPath, PropertiesInterface,
                                                         QStringLiteral("PropertiesChanged"));
        // PropertiesChanged carries the interface, the changed values and an empty list of
        // invalidated names.
        signal << PlayerInterface << changed << QStringList();
        connection_.send(signal);
    }

private:
    CommandActions& items() const { return dispatcher_.actions(); }
    // Follows the action's enabled state, so a bus call does nothing where the window's menu item
    // is greyed out.
    void sendIfEnabled(int32_t id) {
        if (items().is_enabled(id)) dispatcher_.send(id);
    }

    // Returns false only for an unknown member or a wrong argument count. Known calls that are
    // ignored, such as a Seek with no song, still return true.
    bool playerMethod(const QString& member, const QList<QVariant>& arguments) {
        bool playing = list_playing();
        // Paused only counts while a list plays and the Pause action is checked.
        bool paused = playing && items().is_checked(CmdPause);
        if (member == QLatin1String("Next")) {
            sendIfEnabled(CmdNext);
        } else if (member == QLatin1String("Previous")) {
            sendIfEnabled(CmdPrevious);
        } else if (member == QLatin1String("Pause")) {
            // CmdPause toggles, so Pause sends it only when playing and not paused, and Play sends
            // it only to resume.
            if (playing && !paused) dispatcher_.send(CmdPause);
        } else if (member == QLatin1String("Play")) {
            if (paused) dispatcher_.send(CmdPause);
            else if (!playing) sendIfEnabled(CmdPlay);
        } else if (member == QLatin1String("PlayPause")) {
            if (playing) dispatcher_.send(CmdPause);
            else sendIfEnabled(CmdPlay);
        } else if (member == QLatin1String("Stop")) {
            sendIfEnabled(CmdStop);
        } else if (member == QLatin1String("Seek") && arguments.size() == 1) {
            SongClock clock = song_clock();
            // With no entry on the clock or no sample rate there is nothing to seek in.
            if (clock.entryId == 0 || clock.rate <= 0) return true;
            // The offset is relative, in microseconds. For example, at 10 s (441000 frames at
            // 44100) an offset of -15,000,000 gives -5,000,000, which is clamped to 0. A target
            // past the song's length moves to the next entry.
            int64_t target = positionMicroseconds(clock) + arguments[0].toLongLong();
            if (target > lengthMicroseconds(clock)) {
                sendIfEnabled(CmdNext);
                return true;
            }
            seekTo(std::max<int64_t>(target, 0), clock);
        } else if (member == QLatin1String("SetPosition") && arguments.size() == 2) {
            SongClock clock = song_clock();
            int64_t target = arguments[1].toLongLong();
            // Ignored unless the track id names the entry the clock is playing and the target lies
            // between 0 and the song's length.
            if (clock.entryId == 0 || arguments[0].value<QDBusObjectPath>().path() != trackId(clock.entryId) ||
                target < 0 || target > lengthMicroseconds(clock))
                return true;
            seekTo(target, clock);
        } else if (member == QLatin1String("OpenUri") && arguments.size() == 1) {
            // Only file URLs are played; other schemes are answered with success and dropped.
            QUrl url(arguments[0].toString());
            if (url.isLocalFile()) play_files({url.toLocalFile().toStdString()});
        } else {
            return false;
        }
        return true;
    }

    void seekTo(int64_t microseconds, const SongClock& clock) {
        // Microseconds become frames at the clock's rate; for example, 2,500,000 µs at 44100 gives
        // frame 110250. Seeked then reports the requested position.
        seek_to_frame(microseconds * clock.rate / 1000000);
        QDBusMessage signal = QDBusMessage::createSignal(ObjectPath, PlayerInterface, QStringLiteral("Seeked"));
        signal << qlonglong(microseconds);
        connection_.send(signal);
    }

    static int64_t positionMicroseconds(const SongClock& clock) {
        // Integer division truncates; for example, 22050 heard frames at 44100 give 500000 µs.
        return clock.rate > 0 ? clock.heardFrames * 1000000 / clock.rate : 0;
    }
    static int64_t lengthMicroseconds(const SongClock& clock) {
        return clock.rate > 0 ? clock.totalFrames * 1000000 / clock.rate : 0;
    }
    // An object path per song list entry id, such as ".../entry/7"; SetPosition compares against
    // it.
    static QString trackId(uint64_t entry) {
        return QStringLiteral("/org/kelvran/entry/%1").arg(entry);
    }

    QVariantMap metadata() const {
        QVariantMap data;
        SongView* view = window_.songView();
        SongList::Entry entry;
        SongClock clock = song_clock();
        // No view, no song name or no current entry gives the NoTrack id alone.
        if (!view || view->songName().isEmpty() || !player_song_list().current_entry(&entry)) {
            data.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(NoTrack)));
            return data;
        }
        // Prefers the entry the clock is playing over the list's current one. The entry is
        // reloaded from the list so that url and id match; if it has left the list, the current
        // entry's path is used.
        uint64_t id = clock.entryId != 0 ? clock.entryId : entry.id;
        int index = player_song_list().index_of(id);
        if (index >= 0) entry = player_song_list().entries()[size_t(index)];
        data.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackId(id))));
        data.insert(QStringLiteral("xesam:title"), view->songName());
        data.insert(QStringLiteral("xesam:url"),
                    QUrl::fromLocalFile(QString::fromStdString(entry.path)).toString());
        // Clock frames are used when the clock belongs to this entry; otherwise the view's
        // milliseconds times 1000. The length is omitted when it is 0.
        int64_t length = clock.entryId == id && clock.totalFrames > 0 ? lengthMicroseconds(clock)
                                                                      : view->lengthMs() * 1000;
        if (length > 0) data.insert(QStringLiteral("mpris:length"), qlonglong(length));
        return data;
    }

    // Root properties are constants, player properties are read from live state, and any other
    // interface gives an empty map.
    QVariantMap properties(const QString& interface) const {
        QVariantMap all;
        if (interface == RootInterface) {
            all.insert(QStringLiteral("CanQuit"), true);
            all.insert(QStringLiteral("CanRaise"), true);
            all.insert(QStringLiteral("HasTrackList"), false);
            all.insert(QStringLiteral("Identity"), QStringLiteral("KELVRAN"));
            all.insert(QStringLiteral("DesktopEntry"), QStringLiteral("kelvran"));
            all.insert(QStringLiteral("SupportedUriSchemes"), QStringList{QStringLiteral("file")});
            all.insert(QStringLiteral("SupportedMimeTypes"),
                       QStringList{QStringLiteral("audio/midi"), QStringLiteral("audio/x-midi")});
            return all;
        }
        if (interface != PlayerInterface) return all;
        CommandActions& actions = dispatcher_.actions();
        SongClock clock = song_clock();
        SongView* view = window_.songView();
        all.insert(QStringLiteral("PlaybackStatus"), view ? view->stateText() : QStringLiteral("Stopped"));
        // Rates are fixed at 1.0, so clients offer no speed control.
        all.insert(QStringLiteral("Rate"), 1.0);
        all.insert(QStringLiteral("MinimumRate"), 1.0);
        all.insert(QStringLiteral("MaximumRate"), 1.0);
        all.insert(QStringLiteral("Metadata"), metadata());
        // Slider volume 0–100 becomes 0.0–1.0; for example, 75 gives 0.75.
        all.insert(QStringLiteral("Volume"), playback_volume() / 100.0);
        all.insert(QStringLiteral("Position"), qlonglong(clock.entryId != 0 ? positionMicroseconds(clock) : 0));
        all.insert(QStringLiteral("CanGoNext"), actions.is_enabled(CmdNext));
        all.insert(QStringLiteral("CanGoPrevious"), actions.is_enabled(CmdPrevious));
        // True while a list plays, because Play then resumes a paused list.
        all.insert(QStringLiteral("CanPlay"), list_playing() || actions.is_enabled(CmdPlay));
        all.insert(QStringLiteral("CanPause"), list_playing());
        // Seeking needs a known length, since Seek and SetPosition compare against it.
        all.insert(QStringLiteral("CanSeek"), clock.entryId != 0 && clock.totalFrames > 0);
        all.insert(QStringLiteral("CanControl"), true);
        return all;
    }

    CommandDispatcher& dispatcher_;
    MainWindow& window_;
    QDBusConnection connection_;
    // The player properties last signalled, without Position; compared by announceChanges.
    QVariantMap announced_;
};

}  // namespace

bool start_mpris_service(CommandDispatcher& dispatcher, MainWindow& window) {
    // Without a session bus of its own the program would make one appear (an X display can
    // start a bus for it); a desktop always names its bus.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    // Parented to the window, so it is destroyed with it; its destroyed signal then removes the
    // player observer.
    auto* object = new MprisObject(dispatcher, window, bus);
    object->setParent(&window);
    // The object is in place at its path before any bus name is claimed for it.
    if (!bus.registerVirtualObject(ObjectPath, object)) return false;
    std::string name = "org.mpris.MediaPlayer2.kelvran";
    if (!bus.registerService(QString::fromStdString(name))) {
        // Another player of this desktop has the name: each instance has a name of its own.
        name += ".instance" + std::to_string(getpid());
        if (!bus.registerService(QString::fromStdString(name))) return false;
    }
    // Set only once a name is held.
    busName = name;
    int observer = add_player_observer([object] { object->announceChanges(); });
    // The observer is removed on destruction, so the lambda never reaches a deleted object.
    QObject::connect(object, &QObject::destroyed, [observer] { remove_player_observer(observer); });
    // The object is the connection's context, so this link ends when the object is destroyed.
    QObject::connect(window.songView()->volumeSlider(), &QSlider::valueChanged, object,
                     [object](int) { object->announceChanges(); });
    // Fills announced_ and sends every player property once.
    object->announceChanges();
    return true;
}

const char* mpris_bus_name() { return busName.c_str(); }
