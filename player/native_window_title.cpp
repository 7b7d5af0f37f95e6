/*
 * Sets a top-level window's title to empty at the X11 level by writing zero-length WM_NAME and
 * _NET_WM_NAME properties through Qt's XCB connection. On any other platform it does nothing.
 */
#include "player/native_window_title.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>

#include <cstdlib>
#include <cstring>

namespace {

// Returns XCB_ATOM_NONE when the reply fails. The reply is allocated by XCB and released with
// free.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

}  // namespace

void show_empty_window_title(QWidget* window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* connection = x11->connection();
    // Asking for winId creates the native window if it does not exist yet.
    auto id = static_cast<xcb_window_t>(window->winId());
    // The legacy name and the one desktops read first; both would otherwise say "kelvran".
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                        8, 0, "");
    xcb_atom_t utf8 = internAtom(connection, "UTF8_STRING");
    xcb_atom_t name = internAtom(connection, "_NET_WM_NAME");
    // _NET_WM_NAME is written only when both atoms could be interned.
    if (utf8 != XCB_ATOM_NONE && name != XCB_ATOM_NONE)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, name, utf8, 8, 0, "");
    // Sends the requests to the server now, without waiting for Qt's next flush.
    xcb_flush(connection);
}
