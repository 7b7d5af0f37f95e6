// Numbered commands, handled one at a time and in order on the main thread (the Qt event
// loop): the window's menus and buttons, the notifier thread and other processes all reach
// the same handlers through it.
#pragma once

#include <cstdint>
#include <deque>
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
    // From the main thread: handles the command like send() and calls `done` once it has run,
    // which is later when it arrives during a hold. A command from another process answers
    // its sender from `done`, so that the sender never goes on before its command has run.
    void send_then(int32_t id, std::function<void()> done);

    // While the main thread waits inside a command (for the player thread) it keeps its
    // windows painted, and commands may arrive meanwhile: between hold() and the matching
    // release() they are kept, in order, and run once the waiting command has returned. A
    // sender on another thread goes on when its command has run. Main thread only; holds nest.
    void hold();
    void release();

    // The menu and bar actions; triggering one sends its command.
    CommandActions& actions() { return *actions_; }

    // Called on the main thread after every handled command (tests count them).
    void set_handled_observer(std::function<void(int32_t)> observer);

    bool on_main_thread() const;

private:
    // A command kept during a hold; `sender` lets a waiting sender go once it is dropped,
    // `done` runs after the command.
    struct Kept {
        int32_t id;
        std::shared_ptr<void> sender;
        std::function<void()> done;
    };

    void handle(int32_t id, std::shared_ptr<void> sender, std::function<void()> done = {});
    void run(int32_t id);
    void runKept();

    std::unique_ptr<QObject> context_;
    std::unique_ptr<CommandActions> actions_;
    std::map<int32_t, Handler> handlers_;
    std::function<void(int32_t)> observer_;
    int holds_ = 0;
    std::deque<Kept> kept_;
};

// Holds the dispatcher's commands (if there is one) for the life of the object.
class CommandHold {
public:
    explicit CommandHold(CommandDispatcher* dispatcher);
    ~CommandHold();
    CommandHold(const CommandHold&) = delete;
    CommandHold& operator=(const CommandHold&) = delete;

private:
    CommandDispatcher* dispatcher_;
};
