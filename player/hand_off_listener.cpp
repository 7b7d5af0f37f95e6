#include "player/hand_off_listener.h"

#include <QMetaObject>
#include <QObject>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/hand_off_protocol.h"
#include "platform/window_registry.h"
#include "player/command_dispatcher.h"
#include "player/play_control.h"
#include "player/string_message.h"

namespace {

constexpr bool sameNumber(HandOffCommand handOff, PlayerCommand player) {
    return static_cast<int32_t>(handOff) == static_cast<int32_t>(player);
}
static_assert(sameNumber(HandOffPlay, CmdPlay) && sameNumber(HandOffStop, CmdStop) &&
              sameNumber(HandOffPause, CmdPause) && sameNumber(HandOffLoadSharedName, CmdLoadSharedName) &&
              sameNumber(HandOffPageClosed, CmdPageClosed) &&
              sameNumber(HandOffSetDirectory, CmdSetSharedDirectory));

}  // namespace

namespace {

WindowRegistration registration;
// Lives on the main thread: commands queued to it run there, in the order they arrived,
// among the window's own events.
QObject* mainThreadContext = nullptr;

}  // namespace

bool register_player_window(const char* title, CommandDispatcher& dispatcher, std::string* error) {
    if (!mainThreadContext) mainThreadContext = new QObject;
    CommandDispatcher* commands = &dispatcher;
    QObject* context = mainThreadContext;
    auto handler = [commands, context](uint32_t message, uint32_t firstParameter, uint32_t,
                                       std::shared_ptr<CommandReply> reply) {
        if (message != WindowCommandMessage) return;  // dropped: a sender waiting learns so
        int32_t id = static_cast<int32_t>(command_id(firstParameter));
        QMetaObject::invokeMethod(
            context,
            [commands, id, reply] {
                // The answer waits for the command itself, which a Stop in progress holds
                // back: a sender that went on earlier could overwrite the block unread.
                commands->send_then(id, [reply] {
                    if (reply) reply->handled();
                });
            },
            Qt::QueuedConnection);
    };
    return registration.start(title, handler, error);
}

void unregister_player_window() { registration.stop(); }

void report_hand_off_problem(QWidget* owner, const std::string& problem) {
    std::string text = "Other programs cannot hand songs to this player: " + problem;
    std::fprintf(stderr, "kelvran: %s\n", text.c_str());
    show_text_message(owner, text.c_str(), MessageStyleError | MessageStyleOk, true);
}
