// Numbered commands, handled one at a time and in order on the main thread (the Qt event
// loop): the window's menus and buttons, the notifier thread and other processes all reach
// the same handlers through it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "player/command_actions.h"

class QObject;

class CommandDispatcher {
public:
    // Create on the main thread; its commands run on that thread.
    CommandDispatcher();
    ~CommandDispatcher();
    CommandDispatcher(const CommandDispatcher&) = delete;
    CommandDispatcher& operator=(const CommandDispatcher&) = delete;

    using Handler = std::function<void()>;
    // Installs the handler of a command (replacing any earlier one). Commands without a handler
    // are ignored.
    void set_handler(int32_t id, Handler handler);

    // From the main thread: handles the command at once. From another thread: queues it behind
    // the commands already waiting and returns when the main thread has handled it.
    void send(int32_t id);
    // Queues the command and returns at once.
    void post(int32_t id);

    // The menu and bar actions; triggering one sends its command.
    CommandActions& actions() { return *actions_; }

    // Called on the main thread after every handled command (tests count them).
    void set_handled_observer(std::function<void(int32_t)> observer);

    bool on_main_thread() const;

private:
    void handle(int32_t id);

    std::unique_ptr<QObject> context_;
    std::unique_ptr<CommandActions> actions_;
    std::map<int32_t, Handler> handlers_;
    std::function<void(int32_t)> observer_;
};
