/*
 * Runs numbered commands through one handler map on the thread of an internal QObject. Commands
 * from other threads are moved onto that thread with Qt queued calls. While holds are counted,
 * handle() stores commands in kept_ instead of running them, and the last release() queues
 * runKept() to replay them in order.
 */
#include "player/command_dispatcher.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include "platform/event_semaphore.h"

namespace {

// Lets a sender on another thread go when the last copy is dropped: after its command has
// run, or when the command can no longer run because the dispatcher has gone.
class SenderRelease {
public:
    explicit SenderRelease(std::shared_ptr<EventSemaphore> handled) : handled_(std::move(handled)) {}
    ~SenderRelease() { handled_->post(); }

private:
    std::shared_ptr<EventSemaphore> handled_;
};

}  // namespace

CommandDispatcher::CommandDispatcher()
    : context_(std::make_unique<QObject>()), actions_(std::make_unique<CommandActions>(context_.get())) {
    actions_->set_trigger(
        [](void* dispatcher, int32_t id) { static_cast<CommandDispatcher*>(dispatcher)->send(id); },
        this);
}

CommandDispatcher::~CommandDispatcher() = default;

void CommandDispatcher::set_handler(int32_t id, Handler handler) { handlers_[id] = std::move(handler); }

void CommandDispatcher::set_handled_observer(std::function<void(int32_t)> observer) {
    observer_ = std::move(observer);
}

bool CommandDispatcher::on_main_thread() const { return QThread::currentThread() == context_->thread(); }

void CommandDispatcher::send(int32_t id) {
    if (on_main_thread()) {
        handle(id, nullptr);
        return;
    }
    auto handled = std::make_shared<EventSemaphore>();
    std::shared_ptr<void> sender = std::make_shared<SenderRelease>(handled);
    QMetaObject::invokeMethod(
        context_.get(), [this, id, sender] { handle(id, sender); }, Qt::QueuedConnection);
    // Once the local copy is dropped, the queued lambda (and during a hold its Kept entry) owns
    // the only copies. The semaphore is therefore posted only when the last of them is destroyed.
    sender.reset();
    handled->wait();
}

void CommandDispatcher::post(int32_t id) {
    QMetaObject::invokeMethod(
        context_.get(), [this, id] { handle(id, nullptr); }, Qt::QueuedConnection);
}

void CommandDispatcher::send_then(int32_t id, std::function<void()> done) {
    handle(id, nullptr, std::move(done));
}

void CommandDispatcher::hold() { ++holds_; }

void CommandDispatcher::release() {
    // Only the outermost release resumes, and only when something was kept. For example, going
    // from 2 holds to 1 returns at once.
    if (--holds_ > 0 || kept_.empty()) return;
    // Behind the waiting command: it finishes first, with the commands it sends itself.
    QMetaObject::invokeMethod(context_.get(), [this] { runKept(); }, Qt::QueuedConnection);
}

void CommandDispatcher::runKept() {
    // holds_ is checked again each round because a kept command may take a hold of its own; the
    // remaining commands then wait for that hold's release.
    while (holds_ == 0 && !kept_.empty()) {
        // Because the entry is moved out before the pop, its sender copy dies at the end of this
        // round, after both run and done.
        Kept next = std::move(kept_.front());
        kept_.pop_front();
        run(next.id);
        if (next.done) next.done();
    }
}

void CommandDispatcher::handle(int32_t id, std::shared_ptr<void> sender, std::function<void()> done) {
    if (holds_ > 0) {
        // The sender copy travels with the kept command, so a waiting thread stays blocked until
        // this command has actually run.
        kept_.push_back({id, std::move(sender), std::move(done)});
        return;
    }
    run(id);
    if (done) done();
}

void CommandDispatcher::run(int32_t id) {
    auto found = handlers_.find(id);
    if (found != handlers_.end() && found->second) {
        Handler handler = found->second;  // a handler may replace itself while it runs
        handler();
    }
    // The observer is told of every id, including ids that have no handler.
    if (observer_) observer_(id);
}

CommandHold::CommandHold(CommandDispatcher* dispatcher) : dispatcher_(dispatcher) {
    if (dispatcher_) dispatcher_->hold();
}

CommandHold::~CommandHold() {
    if (dispatcher_) dispatcher_->release();
}
