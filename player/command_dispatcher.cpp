#include "player/command_dispatcher.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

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
        handle(id);
        return;
    }
    QMetaObject::invokeMethod(context_.get(), [this, id] { handle(id); },
                              Qt::BlockingQueuedConnection);
}

void CommandDispatcher::post(int32_t id) {
    QMetaObject::invokeMethod(context_.get(), [this, id] { handle(id); }, Qt::QueuedConnection);
}

void CommandDispatcher::handle(int32_t id) {
    auto found = handlers_.find(id);
    if (found != handlers_.end() && found->second) {
        Handler handler = found->second;  // a handler may replace itself while it runs
        handler();
    }
    if (observer_) observer_(id);
}
