/*
 * Keeps one QAction per command id in a map. Each action is created on first request, taking its
 * text and checkability from a fixed table, and every trigger is forwarded to the one function
 * pointer set with set_trigger.
 */
#include "player/command_actions.h"

#include <QAction>
#include <QObject>
#include <QString>

namespace {

struct MenuItem {
    int32_t id;
    const char* text;
    bool checkable;
};

constexpr MenuItem menuItems[] = {
    {400, "Play", false},
    {401, "Stop", false},
    {402, "Pause", false},
    {403, "Restart", false},
    {404, "Next", false},
    {405, "Prev", false},
    {406, "Skip Forward", false},
    {407, "Skip Backward", false},
    {408, "Add to Playlist", false},
    {409, "Remove from Playlist", false},
    {411, "Properties...", false},
    {501, "Default", true},
    {502, "Load on New", true},
    {503, "Playlist", true},
};

}  // namespace

CommandActions::CommandActions(QObject* owner) : owner_(owner) {
    // Every listed action is created up front, so each one has its text before anything looks it
    // up.
    for (const MenuItem& item : menuItems) action(item.id);
    // Ids 401 to 409 are all in the table, so this loop only disables actions and creates none.
    for (int32_t id = 401; id <= 409; ++id) set_enabled(id, false);
}

QAction* CommandActions::action(int32_t id) {
    auto found = actions_.find(id);
    if (found != actions_.end()) return found->second;
    QAction* created = new QAction(owner_);
    // An id missing from the table still gets an action, named like the others but with no text
    // and not checkable.
    created->setObjectName(QStringLiteral("command%1").arg(id));
    for (const MenuItem& item : menuItems)
        if (item.id == id) {
            created->setText(QString::fromUtf8(item.text));
            created->setCheckable(item.checkable);
        }
    // The lambda reads trigger_ when it fires, so a trigger set after the action was made still
    // receives it. With no trigger set, the click is dropped.
    QObject::connect(created, &QAction::triggered, created, [this, id] {
        if (trigger_) trigger_(triggerContext_, id);
    });
    actions_[id] = created;
    return created;
}

void CommandActions::set_enabled(int32_t id, bool enabled) { action(id)->setEnabled(enabled); }

void CommandActions::set_checked(int32_t id, bool checked) {
    QAction* target = action(id);
    // Qt ignores setChecked on an action that is not checkable, so the action is made checkable
    // first.
    if (!target->isCheckable()) target->setCheckable(true);
    target->setChecked(checked);
}

bool CommandActions::is_enabled(int32_t id) { return action(id)->isEnabled(); }

bool CommandActions::is_checked(int32_t id) { return action(id)->isChecked(); }

void CommandActions::set_trigger(Trigger trigger, void* context) {
    trigger_ = trigger;
    triggerContext_ = context;
}
