/*
 * Checks the dispatcher that maps numeric command ids to handlers. send runs a handler at once on
 * the main thread. Sends and posts from other threads are queued for the main thread's loop. hold
 * and release defer commands together with their send_then answers, and actions() gives one
 * QAction per id for menus and tool bars. Each test registers logging handlers through logCommands
 * and compares the Log's recorded ids, in order, and its per-call main-thread flags.
 */
#include "player/command_dispatcher.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QThread>
#include <QToolBar>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/player/support/player_test_support.h"

namespace {

// Records handler calls in arrival order. ids and onMainThread grow together, so index i of both
// describes the i-th call, and the mutex guards them across threads.
struct Log {
    std::mutex lock;
    std::vector<int32_t> ids;
    std::vector<bool> onMainThread;
    void add(int32_t id) {
        std::lock_guard<std::mutex> guard(lock);
        ids.push_back(id);
        onMainThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
    }
    std::vector<int32_t> get() {
        std::lock_guard<std::mutex> guard(lock);
        return ids;
    }
};

void logCommands(CommandDispatcher& dispatcher, Log& log, std::initializer_list<int32_t> ids) {
    // id is captured by value, so each handler logs its own id rather than the loop's last.
    for (int32_t id : ids) dispatcher.set_handler(id, [&log, id] { log.add(id); });
}

TEST(CommandDispatcherTest, SentFromTheMainThreadRunsAtOnce) {
    CommandDispatcher dispatcher;
    Log log;
    logCommands(dispatcher, log, {400});
    dispatcher.send(400);
    EXPECT_EQ(log.get(), std::vector<int32_t>{400});
    dispatcher.send(999);  // no handler: ignored
    EXPECT_EQ(log.get(), std::vector<int32_t>{400});
}

TEST(CommandDispatcherTest, SentFromAnotherThreadWaitsForTheMainThreadInOrder) {
    Watchdog watchdog(20, "a command sent from another thread");
    CommandDispatcher dispatcher;
    Log log;
    logCommands(dispatcher, log, {401, 402, 410});
    dispatcher.post(401);
    dispatcher.post(402);
    EXPECT_TRUE(log.get().empty());  // posting does not wait

    std::atomic<bool> returned{false};
    std::thread sender([&] {
        dispatcher.send(410);
        returned = true;
    });
    // A send from another thread blocks until the main thread's loop runs the command, so after
    // 100 ms returned must still be false.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(returned);  // the main thread has not run its loop yet
    // Only once wait_for gives the main thread its turn do the queued 401, 402 and 410 run, in the
    // order they were queued.
    EXPECT_TRUE(wait_for([&] { return bool(returned); }));
    sender.join();
    EXPECT_EQ(log.get(), (std::vector<int32_t>{401, 402, 410}));
    EXPECT_EQ(log.onMainThread, (std::vector<bool>{true, true, true}));
}

TEST(CommandDispatcherTest, AnswerOfACommandArrivingDuringAHoldFollowsTheCommand) {
    CommandDispatcher dispatcher;
    Log log;
    logCommands(dispatcher, log, {412});
    dispatcher.send_then(412, [&log] { log.add(-412); });
    EXPECT_EQ(log.get(), (std::vector<int32_t>{412, -412}));

    // As during a Stop: the command is kept, and so is its answer.
    dispatcher.hold();
    // Under hold, both the command and its answer wait, so the log stays at two entries until
    // release runs them as the pair 412, -412.
    dispatcher.send_then(412, [&log] { log.add(-412); });
    EXPECT_EQ(log.get().size(), 2u);
    dispatcher.release();
    EXPECT_TRUE(wait_for([&] { return log.get().size() == 4; }));
    EXPECT_EQ(log.get(), (std::vector<int32_t>{412, -412, 412, -412}));
}

TEST(CommandDispatcherTest, OneActionServesMenuAndBar) {
    CommandDispatcher dispatcher;
    Log log;
    logCommands(dispatcher, log, {404, 502});
    QMenu menu;
    QToolBar bar;
    QAction* next = dispatcher.actions().action(404);
    menu.addAction(next);
    bar.addAction(next);
    EXPECT_EQ(next->text(), QStringLiteral("Next"));
    // The tool bar's button follows the action's enabled state.
    EXPECT_FALSE(bar.widgetForAction(next)->isEnabled());  // disabled at start
    dispatcher.actions().set_enabled(404, true);
    EXPECT_TRUE(bar.widgetForAction(next)->isEnabled());
    EXPECT_TRUE(menu.actions().front()->isEnabled());

    static_cast<QToolButton*>(bar.widgetForAction(next))->click();
    dispatcher.actions().action(502)->trigger();
    EXPECT_EQ(log.get(), (std::vector<int32_t>{404, 502}));
    EXPECT_TRUE(dispatcher.actions().action(502)->isCheckable());
    // Apart from 404, enabled above, only 400 of the ids 400 to 409 starts enabled.
    EXPECT_TRUE(dispatcher.actions().is_enabled(400));
    for (int32_t id : {401, 402, 403, 405, 406, 407, 408, 409})
        EXPECT_FALSE(dispatcher.actions().is_enabled(id)) << id;
}

}  // namespace
