/*
 * Shows hints for the items of a menu bar or tool bar. As the pointer moves over the watched bar,
 * the item under it is looked up in hintItems and its hint string is written to the status line.
 * With popups enabled, a small label with the item's text appears below it once the pointer has
 * rested for the delay; after that first popup the bar is armed and moving to another item shows
 * its popup at once. Leaving the bar, seen by the poll timer or the delay's check, or
 * windowBlocked, removes the popup, disarms the bar and restores the status line. A single popup
 * is shared by every MenuHints.
 */
#include "player/hint_machinery.h"

#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QCursor>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QToolBar>
#include <QVariant>

#include "player/status_line.h"
#include "player/string_table.h"

// Searched in this order; the final 0 ends the search and stands for no item.
const int32_t hintItems[HintItemCount] = {101, 100, 200, 400, 401, 404, 405, 402,
                                          406, 407, 415, 411, 416, 306, 0};
const char* const StatusLineText = "KELVRAN";

namespace {

// Cleared by QPointer on its own if the label is deleted elsewhere.
QPointer<QLabel> popup;

void destroyPopup() {
    if (popup) {
        popup->hide();
        popup->deleteLater();
        popup = nullptr;
    }
}

// A label of small text on pale yellow in a thin border.
QLabel* makePopup(const QString& text) {
    // A parentless tool-tip window; transparent to the mouse, so it never takes the pointer's
    // events from the bar.
    auto* label = new QLabel(text, nullptr, Qt::ToolTip);
    label->setObjectName(QStringLiteral("hintPopup"));
    label->setAttribute(Qt::WA_ShowWithoutActivating);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setLineWidth(1);
    label->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    QFont font = label->font();
    font.setPointSize(8);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, QColor(255, 255, 200));
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    label->setAutoFillBackground(true);
    label->adjustSize();
    return label;
}

// Below the item, a little apart from it, so that it never covers the item under the pointer.
constexpr int popupGapPixels = 2;

}  // namespace

QLabel* hint_popup() { return popup.data(); }

MenuHints::MenuHints(QWidget* menu, bool popups, QLabel* statusLine, std::function<bool()> active)
    : QObject(menu), menu_(menu), statusLine_(statusLine), active_(std::move(active)) {
    record_.popupFlag = popups ? 1 : 0;
    delay_.setTimerType(Qt::PreciseTimer);
    delay_.setInterval(HintPopupDelayMs);
    poll_.setTimerType(Qt::PreciseTimer);
    poll_.setInterval(HintPollMs);
    connect(&delay_, &QTimer::timeout, this, [this] { delayElapsed(); });
    connect(&poll_, &QTimer::timeout, this, [this] { poll(); });
    watch(menu_);
}

MenuHints::~MenuHints() {
    if (record_.popupFlag) destroyPopup();
}

void MenuHints::watch(QWidget* widget) {
    // Mouse tracking makes moves arrive with no button pressed.
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        child->setMouseTracking(true);
        child->installEventFilter(this);
    }
}

bool MenuHints::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ChildAdded: {
            // Buttons added to the bar later are watched too.
            QObject* child = static_cast<QChildEvent*>(event)->child();
            // Only widgets added to the bar itself are picked up here.
            if (watched == menu_ && child->isWidgetType()) watch(static_cast<QWidget*>(child));
            break;
        }
        case QEvent::ToolTip:
            return true;  // the popup takes the place of the items' own tips
        case QEvent::MouseMove: {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (!widget) break;
            QPoint position = static_cast<QMouseEvent*>(event)->position().toPoint();
            // Item rectangles are in the bar's coordinates, so a child's position is mapped into
            // them.
            if (widget != menu_) position = widget->mapTo(menu_, position);
            pointerMoved(position);
            break;
        }
        default:
            break;
    }
    return false;
}

QRect MenuHints::itemRectangle(int32_t id) const {
    for (QAction* action : menu_->actions()) {
        bool ok = false;
        // Items are matched by their commandId property; an action without one fails the ok check
        // and is skipped.
        if (action->property("commandId").toInt(&ok) != id || !ok) continue;
        // Only menu bars and tool bars give a geometry; for any other widget the empty rectangle
        // is never under the pointer.
        if (auto* bar = qobject_cast<QMenuBar*>(menu_)) return bar->actionGeometry(action);
        if (auto* bar = qobject_cast<QToolBar*>(menu_)) return bar->actionGeometry(action);
    }
    return QRect();
}

void MenuHints::pointerMoved(QPoint position) {
    if (active_ && !active_()) return;

    // After the loop itemUnderPointer holds the item found, or 0 when none was.
    for (int32_t id : hintItems) {
        record_.itemUnderPointer = id;
        if (id == 0) break;
        QRect rect = itemRectangle(id);
        record_.itemRect = rect;
        // Strictly inside: the edge between two items belongs to neither.
        if (rect.isValid() && rect.left() < position.x() &&
            position.x() < rect.left() + rect.width() && rect.top() < position.y() &&
            position.y() < rect.top() + rect.height())
            break;
    }
    const int32_t item = record_.itemUnderPointer;

    // A popup belongs to one item: moving to another item, or off every item, removes it.
    if (item != record_.popupItem && popup) destroyPopup();

    if (item != 0) {
        if (const char* hint = load_string(item + HintStringOffset))
            statusLine_->setText(QString::fromUtf8(hint));
        if (!record_.popupFlag) return;
    }

    // Not armed yet: each move restarts the delay, so the first popup waits until the pointer
    // rests for HintPopupDelayMs.
    if (!record_.armed) {
        delay_.start();
    } else if (!popup && item != 0) {
        showPopup();
    }
}

bool MenuHints::pointerOverMenu() const {
    QPoint pointer = QCursor::pos();
    QPoint corner = menu_->mapToGlobal(QPoint(0, 0));
    // Global coordinates with the edges included, unlike the item test.
    return corner.x() <= pointer.x() && pointer.x() <= corner.x() + menu_->width() &&
           corner.y() <= pointer.y() && pointer.y() <= corner.y() + menu_->height();
}

void MenuHints::delayElapsed() {
    if (!record_.popupFlag) {
        delay_.stop();
        return;
    }
    // A pointer that left the bar before its popup came shows nothing any more.
    if (!pointerOverMenu()) {
        delay_.stop();
        pointerLeft();
        return;
    }
    // Armed stays set until pointerLeft, so later items show their popups without waiting.
    record_.armed = 1;
    if (!popup && record_.itemUnderPointer != 0) showPopup();
}

// Runs only while a popup is shown: moves outside the bar reach no filter, so leaving it is found
// by polling the cursor.
void MenuHints::poll() {
    if (pointerOverMenu()) return;
    pointerLeft();
}

void MenuHints::windowBlocked() {
    delay_.stop();
    pointerLeft();
}

void MenuHints::pointerLeft() {
    destroyPopup();
    record_.armed = 0;
    // A StatusLine shows its own resting text; any other label gets StatusLineText.
    if (auto* line = dynamic_cast<StatusLine*>(statusLine_))
        line->showResting();
    else
        statusLine_->setText(QString::fromUtf8(StatusLineText));
    poll_.stop();
}

void MenuHints::showPopup() {
    record_.popupItem = record_.itemUnderPointer;
    const char* label = load_string(record_.itemUnderPointer);
    QLabel* shown = makePopup(label ? QString::fromUtf8(label) : QString());
    QRect rect = itemRectangle(record_.popupItem);
    // bottom() is the last row of the item, so bottom() + 1 is the first row below it; for a top
    // of 0 and a height of 20 the popup starts at y 22.
    QPoint corner = menu_->mapToGlobal(QPoint(rect.left(), rect.bottom() + 1 + popupGapPixels));
    shown->move(corner);
    shown->show();
    shown->raise();
    popup = shown;
    delay_.stop();
    // From now on the poll watches for the pointer leaving; the delay is no longer needed.
    poll_.start();
}
