// The panel an instance shows in its window: a pale-grey area with three image buttons, Play,
// Stop and Pause, which post the player's commands 400, 401 and 402. A right click anywhere on
// the panel opens the Registry Path dialog so that the user can correct the stored player
// folder at any time.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>

struct PluginInstance;
class QWindow;

// The panel's colour.
constexpr QRgb PanelPaleGrey = 0xFFCCCCCC;

// Window ids and texts of the buttons; each text is the base id of its three pictures.
enum PanelButtonId { PanelPlayButton = 0, PanelStopButton = 1, PanelPauseButton = 2 };
constexpr int PanelButtonSize = 20;
constexpr int PanelButtonX[3] = {5, 30, 55};
// The buttons' top edge, from the panel's top (their lower edge 25 pixels below it).
constexpr int PanelButtonTop = 5;

// One image button ("NewBtn"). It shows its pressed picture while the left button, pressed on
// it, is held inside it, or while the space bar is held on it; its focus picture while it has
// the keyboard focus and is not pressed; a cross when disabled. Releasing the left button
// inside it, or the space bar, posts its id to its owner.
class PanelButton : public QWidget {
public:
    PanelButton(const QString& text, int id, QWidget* owner);

    int id() const { return id_; }
    const QString& text() const { return text_; }
    bool tracking() const { return tracking_; }
    bool focused() const { return focused_; }
    bool pressed() const { return pressed_; }
    bool keyPressed() const { return keyPressed_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void postCommand();

    QString text_;
    int id_;
    int baseId_;
    bool tracking_ = false;
    bool focused_ = false;
    bool pressed_ = false;
    bool keyPressed_ = false;
    QImage normal_, pressedPicture_, focus_;
};

class Panel : public QWidget {
public:
    // A panel for `instance`, filling `parent`; `foreign` is the window it stands in when that
    // window belongs to another program (the panel then owns it).
    Panel(PluginInstance* instance, QWidget* parent, QWindow* foreign = nullptr);
    ~Panel() override;

    // Builds the three buttons (replacing any earlier ones).
    void create_buttons();
    // A button's command arrived.
    void command(int id);
    PanelButton* button(int id) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    PluginInstance* instance_;
    QWindow* foreign_;
    QPointer<PanelButton> buttons_[3];
};

// Puts a panel for `instance` into the window `handle` (an X window id of this program or of
// another one) at `width` x `height`; null when the handle names no window.
Panel* attach_panel(PluginInstance* instance, uintptr_t handle, int width, int height);
