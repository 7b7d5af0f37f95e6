// Hints for the main menu bar and the button bar: while the pointer moves over one of their
// items, the status line shows the item's hint (string id + 1000). Over the button bar, a small
// popup with the item's short label (string id) follows once the pointer has been over the bar
// for a second; while it is shown the pointer is looked at every 300 ms, and once the pointer
// has left the bar the popup goes and the status line says again what it says at rest (what
// plays, or "KELVRAN").
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QTimer>

#include <cstdint>
#include <functional>

class QLabel;
class QWidget;

// The items that have hints, tested in this order; the final 0 is what remains when the
// pointer is over none of them.
constexpr int32_t HintItemCount = 15;
extern const int32_t hintItems[HintItemCount];

constexpr int32_t HintStringOffset = 1000;
constexpr int HintPopupDelayMs = 1000;  // timer 2: from the first move to the first popup
constexpr int HintPollMs = 300;         // timer 1: how often a shown popup looks at the pointer
extern const char* const StatusLineText;  // "KELVRAN"

struct HintRecord {
    int32_t popupFlag = 0;         // 1: popups (button bar); 0: status-line hints only
    QRect itemRect;                // the item last tested, in the menu's coordinates
    int32_t itemUnderPointer = 0;  // 0 when the pointer is over none of hintItems
    int32_t popupItem = 0;         // the item whose popup was shown last
    int32_t armed = 0;             // 1 once the one-second wait has passed
};

// The hint machinery of one menu (the main menu bar or the button bar). Every item of the menu
// carries its command id in the property "commandId".
class MenuHints : public QObject {
public:
    // `active` tells whether the program's window is the active one: hints follow the pointer
    // only then.
    MenuHints(QWidget* menu, bool popups, QLabel* statusLine, std::function<bool()> active);
    ~MenuHints() override;

    const HintRecord& record() const { return record_; }
    bool delayRunning() const { return delay_.isActive(); }   // timer 2
    bool pollRunning() const { return poll_.isActive(); }     // timer 1

    // The pointer moved to `position` (the menu's coordinates).
    void pointerMoved(QPoint position);
    // A modal dialog or message box now blocks the program's windows. The popup is a tool
    // tip, always on top, and would stay over it: it goes, as when the pointer leaves the
    // bar, and no popup comes while the wait for it was running.
    void windowBlocked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QWidget* widget);
    QRect itemRectangle(int32_t id) const;
    bool pointerOverMenu() const;
    void delayElapsed();
    void poll();
    void pointerLeft();
    void showPopup();

    QWidget* menu_;
    QLabel* statusLine_;
    std::function<bool()> active_;
    HintRecord record_;
    QTimer delay_;  // timer 2
    QTimer poll_;   // timer 1
};

// The popup shown now (at most one in the process), or null.
QLabel* hint_popup();
