// Dragging the button bar and the status line in and out of the main frame, as the tool bars
// of other programs are dragged: pressing on the bar (beside its buttons) or on the status
// line and dragging takes a docked one out into its float frame, which follows the pointer; a
// floating one dragged the same way goes where it is let go, and back into the main frame
// when it is let go over it. Docking and undocking are the Dock command (307, 309).
#pragma once

#include <QObject>
#include <QPoint>

#include <functional>

struct DockRecord;
class QWidget;

class DockDrag : public QObject {
public:
    // Watches `record.window`; `dockCommand` carries out the record's Dock command.
    DockDrag(DockRecord& record, QWidget* mainFrame, std::function<void()> dockCommand);

    bool dragging() const { return dragging_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void begin(QPoint pointer);
    void finish(QPoint pointer);

    DockRecord& record_;
    QWidget* mainFrame_;
    std::function<void()> dockCommand_;
    bool pressed_ = false;
    bool dragging_ = false;
    QPoint pressedAt_;  // on the screen
    QPoint grab_;       // the pointer's place from the float frame's top-left corner
};
