/*
 * Reads and writes the window's remembered state in the settings store's "Window" group: one key
 * per field, and three keys per dock named after it. Both directions first ask
 * player_settings_file_problem and do nothing when it reports a problem, so a store with a problem
 * is neither read nor overwritten. Loading forgives bad values: an unknown dock place reads as
 * docked, and empty or surplus recent paths are dropped.
 */
#include "player/window_state.h"

#include <QSettings>
#include <QVariant>

#include <algorithm>

#include "player/player_settings.h"

namespace {

// Keys written after this land under "Window"; the save ends the group before syncing.
QSettings& openGroup(QSettings& store) {
    store.beginGroup(QStringLiteral("Window"));
    return store;
}

// Any other text, including the empty value of a missing key, gives Docked.
DockPlace placeFromText(const QString& text) {
    if (text == QLatin1String("floating")) return DockPlace::Floating;
    if (text == QLatin1String("hidden")) return DockPlace::Hidden;
    return DockPlace::Docked;
}

QString placeText(DockPlace place) {
    switch (place) {
        case DockPlace::Floating: return QStringLiteral("floating");
        case DockPlace::Hidden: return QStringLiteral("hidden");
        case DockPlace::Docked: break;
    }
    return QStringLiteral("docked");
}

// A hand-edited or damaged value reads as the first state.
DockMemory loadDock(QSettings& store, const QString& name) {
    DockMemory dock;
    dock.place = placeFromText(store.value(name + QStringLiteral(" place")).toString());
    dock.shown = store.value(name + QStringLiteral(" shown"), true).toBool();
    QVariant corner = store.value(name + QStringLiteral(" corner"));
    // A missing or unconvertible value, and the point (0,0) itself, leave hasFloatCorner false.
    if (corner.canConvert<QPoint>() && corner.toPoint() != QPoint()) {
        dock.floatCorner = corner.toPoint();
        dock.hasFloatCorner = true;
    }
    return dock;
}

void saveDock(QSettings& store, const QString& name, const DockMemory& dock) {
    store.setValue(name + QStringLiteral(" place"), placeText(dock.place));
    store.setValue(name + QStringLiteral(" shown"), dock.shown);
    if (dock.hasFloatCorner) store.setValue(name + QStringLiteral(" corner"), dock.floatCorner);
}

}  // namespace

WindowState load_window_state() {
    // The settings' own load has told what is wrong with the file.
    if (!player_settings_file_problem().empty()) return WindowState();
    QSettings store(QStringLiteral("Vorlagh"), QStringLiteral("KELVRANDEMON"));
    openGroup(store);
    WindowState state;
    state.geometry = store.value(QStringLiteral("geometry")).toByteArray();
    state.bar = loadDock(store, QStringLiteral("button bar"));
    state.status = loadDock(store, QStringLiteral("status line"));
    for (const QString& path : store.value(QStringLiteral("recent files")).toStringList())
        if (!path.isEmpty() && state.recentFiles.size() < RecentFileCount) state.recentFiles << path;
    bool ok = false;
    int volume = store.value(QStringLiteral("volume"), 100).toInt(&ok);
    // A stored 150 becomes 100 and -5 becomes 0; a value that is not a number gives 100.
    state.volume = ok ? std::clamp(volume, 0, 100) : 100;
    state.splitter = store.value(QStringLiteral("splitter")).toByteArray();
    return state;
}

void save_window_state(const WindowState& state) {
    if (!player_settings_file_problem().empty()) return;  // the settings' save says so
    QSettings store(QStringLiteral("Vorlagh"), QStringLiteral("KELVRANDEMON"));
    openGroup(store);
    store.setValue(QStringLiteral("geometry"), state.geometry);
    saveDock(store, QStringLiteral("button bar"), state.bar);
    saveDock(store, QStringLiteral("status line"), state.status);
    store.setValue(QStringLiteral("recent files"), state.recentFiles);
    store.setValue(QStringLiteral("volume"), state.volume);
    store.setValue(QStringLiteral("splitter"), state.splitter);
    store.endGroup();
    store.sync();
}

// For example, with recent [a, b, c] and path b the list becomes [b, a, c]; past RecentFileCount
// the oldest entries drop off.
void remember_recent_file(QStringList& recent, const QString& path) {
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > RecentFileCount) recent.removeLast();
}
