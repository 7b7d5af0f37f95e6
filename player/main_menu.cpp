/*
 * Builds the main menu bar and the button bar from the single action that CommandActions holds for
 * each command id. item() fetches an action, gives it its text from itemTexts when its id is
 * listed there, and tags it with its id. submenu() and addItems() lay the menu out from lists of
 * ids, and create_button_bar() walks barItems the same way. Both bars share one QAction per id, so
 * a text or check state set on it shows in both places.
 */
#include "player/main_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QVariant>

#include <initializer_list>

#include "player/bitmaps.h"
#include "player/command_actions.h"

namespace {

// Texts of the items whose actions do not come with one.
struct ItemText {
    int32_t id;
    const char* text;
};
constexpr ItemText itemTexts[] = {
    {101, "~Open"},        {102, "~Exit"},        {305, "~About"},        {306, "~License"},
    {307, "~Dock Menu"},   {308, "~View Menu"},   {309, "D~ock Status"},  {310, "V~iew Status"},
};

// Ids not listed in itemTexts keep the text their action already has. The lookup scans all eight
// entries for every call.
QAction* item(CommandActions& actions, int32_t id) {
    QAction* action = actions.action(id);
    for (const ItemText& entry : itemTexts)
        if (entry.id == id) action->setText(menu_text(entry.text));
    action->setProperty("commandId", id);
    return action;
}

// The id goes on the submenu's own action, so a submenu such as File (100) is tagged like an item,
// and its object name becomes "menu100".
QMenu* submenu(QMenuBar* bar, int32_t id, const char* text) {
    QMenu* menu = bar->addMenu(menu_text(text));
    menu->setObjectName(QStringLiteral("menu%1").arg(id));
    menu->menuAction()->setProperty("commandId", id);
    return menu;
}

// Items of a submenu in order; SeparatorId stands for a separator.
void addItems(QMenu* menu, CommandActions& actions, std::initializer_list<int32_t> ids) {
    for (int32_t id : ids) {
        if (id == SeparatorId)
            menu->addSeparator()->setProperty("commandId", SeparatorId);
        else
            menu->addAction(item(actions, id));
    }
}

struct BarItem {
    int32_t id;
    int32_t bitmap;
};
constexpr BarItem barItems[] = {
    {101, BitmapOpen},
    {SeparatorId, SeparatorBitmap},
    {400, BitmapPlay},
    {401, BitmapStop},
    {402, BitmapPause},
    {SeparatorId, SeparatorBitmap},
    {405, BitmapPrevious},
    {404, BitmapNext},
    {SeparatorId, SeparatorBitmap},
    {407, BitmapSkipBackward},
    {406, BitmapSkipForward},
};

}  // namespace

// Ampersands are doubled before tildes are turned into them, so a literal "&" stays literal: "Rock
// & ~Roll" becomes "Rock && &Roll". Done the other way round, the new mnemonic marker would be
// doubled as well.
QString menu_text(const char* text) {
    QString written = QString::fromUtf8(text);
    written.replace(QLatin1Char('&'), QStringLiteral("&&"));
    written.replace(QLatin1Char('~'), QLatin1Char('&'));
    return written;
}

void build_main_menu(QMenuBar* bar, CommandActions& actions) {
    bar->setObjectName(QStringLiteral("mainMenu"));
    QMenu* file = submenu(bar, CmdFileMenu, "~File");
    addItems(file, actions, {101});
    // The files played last, filled by the window.
    QMenu* recent = file->addMenu(QStringLiteral("&Recent Files"));
    recent->setObjectName(QStringLiteral("recentFiles"));
    file->addSeparator()->setProperty("commandId", SeparatorId);
    addItems(file, actions, {102});
    addItems(submenu(bar, CmdPlayerMenu, "~Player"), actions,
             {400, 401, 402, SeparatorId, 403, 404, 405, SeparatorId, 406, 407, SeparatorId, 408,
              409});
    addItems(submenu(bar, CmdPlayModeMenu, "Play Mode"), actions, {501, 502, 503});
    // One mode at a time: radio items.
    auto* modes = new QActionGroup(bar);
    modes->setExclusive(true);
    // addItems has already put 501 to 503 into Play Mode, and the group takes those same actions,
    // so at most one of them is checked at a time.
    for (int32_t id : {501, 502, 503}) modes->addAction(actions.action(id));
    // Item 411 goes straight onto the menu bar as a top-level action, between Play Mode and View.
    bar->addAction(item(actions, 411));
    addItems(submenu(bar, CmdViewSubmenu, "~View"), actions, {307, 308, 309, 310});
    addItems(submenu(bar, CmdHelpMenu, "~Help"), actions, {305, 306});
    actions.action(308)->setCheckable(true);
    actions.action(310)->setCheckable(true);
}

QToolBar* create_button_bar(CommandActions& actions, QWidget* parent) {
    auto* bar = new QToolBar(parent);
    bar->setObjectName(QStringLiteral("buttonBar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(20, 20));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const BarItem& entry : barItems) {
        QAction* action;
        if (entry.id == SeparatorId) {
            action = bar->addSeparator();
            action->setProperty("commandId", SeparatorId);
        } else {
            action = item(actions, entry.id);
            action->setIcon(QIcon(bar_bitmap(entry.bitmap)));
            // The icon is set on the shared action, which also sits in a main-menu submenu; this
            // keeps the picture off that menu item.
            action->setIconVisibleInMenu(false);
            bar->addAction(action);
        }
        // Separators carry this property too, with SeparatorBitmap as its value.
        action->setProperty("bitmap", entry.bitmap);
    }
    return bar;
}
