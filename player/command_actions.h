// One QAction per command id, shared by the main menu and the button bar: enabling, disabling
// or checking a command is one operation, so the two always agree.
#pragma once

#include <cstdint>
#include <map>

class QAction;
class QObject;

class CommandActions {
public:
    // The actions are children of `owner`. The player's items start as at program start:
    // 400 enabled, 401 to 409 disabled, the play modes 501 to 503 checkable and unchecked.
    explicit CommandActions(QObject* owner);

    // The action of a command, created on first use with the command's menu text.
    QAction* action(int32_t id);
    void set_enabled(int32_t id, bool enabled);
    void set_checked(int32_t id, bool checked);
    bool is_enabled(int32_t id);
    bool is_checked(int32_t id);

    // Called with the command id when the user triggers an action.
    using Trigger = void (*)(void* context, int32_t id);
    void set_trigger(Trigger trigger, void* context);

private:
    QObject* owner_;
    std::map<int32_t, QAction*> actions_;
    Trigger trigger_ = nullptr;
    void* triggerContext_ = nullptr;
};
