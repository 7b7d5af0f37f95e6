/*
 * Shows the engine's message boxes on the main thread. A call on the main thread runs the box
 * modally and returns once it is closed. A call from any other thread lists a request, queues
 * openBox to the main thread and blocks on the request's semaphore until answer posts it. The list
 * of open requests decides the rest: openBox shows nothing for a request no longer listed, and
 * answer removes the request before posting, so each waiter is let go once, whether the user
 * closed the box or close_engine_message_boxes did. Without an application object the text goes to
 * standard error.
 */
#include "player/engine_message_box.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/event_semaphore.h"
#include "platform/message_box.h"

namespace {

// One box asked for by another thread; shared by that thread, the queued openBox call and the
// box's finished connection, so it lives as long as the last of them.
struct BoxRequest {
    std::string text;
    std::string caption;
    EventSemaphore answered;
    QPointer<QMessageBox> box;  // main thread only
};

std::mutex requestsLock;
// A request stays listed until it is answered; being listed is what lets openBox show it and
// answer post it.
std::vector<std::shared_ptr<BoxRequest>> openRequests;  // shown or about to be shown

QMessageBox* makeBox(const std::string& text, const std::string& caption) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, QString::fromUtf8(caption.c_str()),
                                QString::fromUtf8(text.c_str()), QMessageBox::Ok);
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

// Lets the waiting thread go on; later calls do nothing.
void answer(const std::shared_ptr<BoxRequest>& request) {
    {
        std::lock_guard<std::mutex> guard(requestsLock);
        auto found = std::find(openRequests.begin(), openRequests.end(), request);
        // Already answered, by the box's close or by a Stop: returning here keeps the semaphore
        // from being posted a second time.
        if (found == openRequests.end()) return;
        openRequests.erase(found);
    }
    request->answered.post();
}

void openBox(const std::shared_ptr<BoxRequest>& request) {
    {
        std::lock_guard<std::mutex> guard(requestsLock);
        if (std::find(openRequests.begin(), openRequests.end(), request) == openRequests.end())
            return;  // closed by a stop before it could be shown
    }
    QMessageBox* box = makeBox(request->text, request->caption);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The box deletes itself once closed, which clears request->box.
    QObject::connect(box, &QDialog::finished, box, [request] { answer(request); });
    request->box = box;
    box->show();
}

void showEngineBox(const char* text, const char* caption) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        std::fprintf(stderr, "%s: %s\n", caption, text);
        return;
    }
    if (QThread::currentThread() == application->thread()) {
        // On the main thread the box runs its own modal loop and is deleted on return, so no
        // request is needed.
        std::unique_ptr<QMessageBox> box(makeBox(text, caption));
        box->exec();
        return;
    }
    // Not a blocking queued call: a Stop that runs on the main thread meanwhile must be able
    // to let this thread go (see close_engine_message_boxes).
    auto request = std::make_shared<BoxRequest>();
    request->text = text;
    request->caption = caption;
    {
        std::lock_guard<std::mutex> guard(requestsLock);
        openRequests.push_back(request);
    }
    QMetaObject::invokeMethod(application, [request] { openBox(request); }, Qt::QueuedConnection);
    request->answered.wait();
}

}  // namespace

void install_engine_message_box() { set_message_box_hook(showEngineBox); }

void close_engine_message_boxes() {
    std::vector<std::shared_ptr<BoxRequest>> requests;
    {
        std::lock_guard<std::mutex> guard(requestsLock);
        // A copy, so that answer can take the lock again for each request.
        requests = openRequests;
    }
    for (const std::shared_ptr<BoxRequest>& request : requests) {
        // Null when the box is not shown yet or already gone; answering alone then lets the waiter
        // go.
        if (QMessageBox* box = request->box.data()) {
            box->hide();
            box->deleteLater();
        }
        answer(request);
    }
}
