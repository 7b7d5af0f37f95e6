// Window titles as the desktop shows them. Qt never hands an empty title to the X11 desktop:
// it puts the program's name in its place. A window meant to have no title gets its name
// properties emptied here.
#pragma once

class QWidget;

// Gives the top-level `window` an empty title on the desktop; creates its native window first
// when it has none yet. On a platform other than X11 (the tests' offscreen one) the window's
// own empty title is all there is, and nothing is done.
void show_empty_window_title(QWidget* window);
