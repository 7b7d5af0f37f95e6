/*
 * Draws the plug-in's grey panel with three picture buttons and turns their clicks into player
 * commands. Each PanelButton picks its picture from mouse, space-bar, focus and enabled state, and
 * queues its id to the owning Panel on a completed click. Panel::command maps that id to a play
 * request or a posted Stop or Pause, and a right click asks for the player folder. attach_panel
 * places a panel in a window given by handle; create_buttons must then be called to get the
 * buttons.
 */
#include "plugin/panel.h"

#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "platform/hand_off_protocol.h"
#include "plugin/button_pictures.h"
#include "plugin/player_hand_off.h"
#include "plugin/player_location.h"
#include "plugin/plugin_instance.h"
#include "plugin/plugin_settings.h"

namespace {

const char* const buttonTexts[3] = {"10001", "10004", "10007"};

// Pixels per metre of the button's screen, divided by 500: pixels per 2 mm, the inset of the
// cross of a disabled button.
int crossInset(int dotsPerInch) { return static_cast<int>(dotsPerInch * 10000 / 254) / 500; }

}  // namespace

PanelButton::PanelButton(const QString& text, int id, QWidget* owner)
    : QWidget(owner), text_(text), id_(id), baseId_(text.toInt()) {
    setObjectName(text);
    setFocusPolicy(Qt::StrongFocus);
    // The text read as a number is the id of the normal picture; the pressed and focus pictures
    // are the next two ids.
    normal_ = button_picture(baseId_);
    pressedPicture_ = button_picture(baseId_ + 1);
    focus_ = button_picture(baseId_ + 2);
}

void PanelButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A null picture is skipped, and the focus picture is laid over the normal one only while the
    // button is not shown pressed.
    bool shownPressed = pressed_ || keyPressed_;
    const QImage& picture = shownPressed ? pressedPicture_ : normal_;
    if (!picture.isNull()) painter.drawImage(rect(), picture);
    if (focused_ && !shownPressed && !focus_.isNull()) painter.drawImage(rect(), focus_);
    if (!isEnabled()) {
        // At 96 dpi the inset is 960000 / 254 = 3779 dots per metre, and 3779 / 500 = 7 pixels.
        int dx = crossInset(physicalDpiX());
        int dy = crossInset(physicalDpiY());
        int right = width(), top = height();
        painter.setPen(Qt::black);
        // The two diagonals cross between the corners, each end pulled in by the inset: on a
        // 20-pixel button at inset 7 they run from (7,13) to (13,7) and from (13,13) to (7,7).
        painter.drawLine(dx, top - dy, right - dx, dy);
        painter.drawLine(right - dx, top - dy, dx, dy);
    }
}

void PanelButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();  // a right click goes on to the panel
        return;
    }
    // Taking the focus on a click makes the focus picture follow the mouse and lets the space bar
    // act on this button.
    setFocus(Qt::MouseFocusReason);
    // tracking_ marks a left press that began on this button; moves and the release act only while
    // it is set.
    tracking_ = true;
    pressed_ = true;
    update();
}

void PanelButton::mouseMoveEvent(QMouseEvent* event) {
    if (tracking_) {
        bool inside = rect().contains(event->position().toPoint());
        // pressed_ follows the pointer in and out of the button, so dragging out shows the normal
        // picture again, and it repaints only on a change.
        if (inside != pressed_) {
            pressed_ = inside;
            update();
        }
    }
    // The move is ignored either way, so it also goes on to the parent.
    event->ignore();
}

void PanelButton::mouseReleaseEvent(QMouseEvent* event) {
    if (!tracking_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    tracking_ = false;
    pressed_ = false;
    // Releasing outside the button cancels the click: no command is posted.
    if (rect().contains(event->position().toPoint())) postCommand();
    update();
}

void PanelButton::keyPressEvent(QKeyEvent* event) {
    // Auto-repeated presses are passed on, so holding the space bar does not press the button
    // again.
    if (event->key() != Qt::Key_Space || event->isAutoRepeat()) {
        QWidget::keyPressEvent(event);
        return;
    }
    keyPressed_ = true;
    update();
}

void PanelButton::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space || event->isAutoRepeat()) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    keyPressed_ = false;
    // The release of the space bar posts the command wherever the mouse is; auto-repeated releases
    // never reach here, so one hold posts once.
    postCommand();
    update();
}

void PanelButton::focusInEvent(QFocusEvent*) {
    focused_ = true;
    update();
}

void PanelButton::focusOutEvent(QFocusEvent*) {
    focused_ = false;
    // A button that loses the focus while the space bar is held is no longer pressed by it.
    keyPressed_ = false;
    update();
}

void PanelButton::changeEvent(QEvent* event) {
    // Repainting here makes the cross appear or vanish when the button is enabled or disabled.
    if (event->type() == QEvent::EnabledChange) update();
    QWidget::changeEvent(event);
}

void PanelButton::postCommand() {
    // Posted, as a click is: the owner handles it after this event.
    QPointer<Panel> owner = dynamic_cast<Panel*>(parentWidget());
    int id = id_;
    QMetaObject::invokeMethod(
        parentWidget(),
        [owner, id] {
            if (owner) owner->command(id);
        },
        Qt::QueuedConnection);
}

Panel::Panel(PluginInstance* instance, QWidget* parent, QWindow* foreign)
    : QWidget(parent), instance_(instance), foreign_(foreign) {
    setObjectName(QStringLiteral("panel"));
    // paintEvent fills the whole rectangle, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

Panel::~Panel() {
    // A foreign window is deleted after the panel that stood in it.
    if (foreign_) foreign_->deleteLater();
}

void Panel::create_buttons() {
    for (int id = 0; id < 3; ++id) {
        // A QPointer is null once its button is gone, so a first call deletes nothing.
        delete buttons_[id];
        auto* button = new PanelButton(QString::fromLatin1(buttonTexts[id]), id, this);
        // At x 5, 30 and 55 with size 20 the buttons leave 5-pixel gaps between them.
        button->setGeometry(PanelButtonX[id], PanelButtonTop, PanelButtonSize, PanelButtonSize);
        // A child added to a panel that is already shown stays hidden without this.
        button->show();
        buttons_[id] = button;
    }
}

PanelButton* Panel::button(int id) const { return id >= 0 && id < 3 ? buttons_[id].data() : nullptr; }

void Panel::command(int id) {
    switch (id) {
    case PanelPlayButton:
        // Play needs the instance; without one it does nothing, while Stop and Pause are posted
        // straight to the player's window.
        if (instance_) play_request(*instance_);
        break;
    case PanelStopButton:
        post_player_command(HandOffStop);
        break;
    case PanelPauseButton:
        post_player_command(HandOffPause);
        break;
    default:
        break;
    }
}

void Panel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgb(PanelPaleGrey));
}

void Panel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::RightButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Only the stored folder changes: the player is neither started nor told anything.
    ask_player_directory(read_player_directory());
}

Panel* attach_panel(PluginInstance* instance, uintptr_t handle, int width, int height) {
    if (handle == 0) return nullptr;
    Panel* panel = nullptr;
    // A window of this process gets the panel as an ordinary child widget.
    if (QWidget* host = QWidget::find(static_cast<WId>(handle))) {
        panel = new Panel(instance, host);
    } else {
        QWindow* foreign = QWindow::fromWinId(static_cast<WId>(handle));
        if (!foreign) return nullptr;
        panel = new Panel(instance, nullptr, foreign);
        panel->setAttribute(Qt::WA_NativeWindow);
        // winId() creates the native window now, so windowHandle() is not null on the next line.
        panel->winId();
        panel->windowHandle()->setParent(foreign);
    }
    // The panel covers its host from the host's top-left corner.
    panel->setGeometry(0, 0, width, height);
    panel->show();
    return panel;
}
