// The pictures of the button bar and the program's icon, drawn in code with the sixteen colours
// of a classic 16-colour display and no smoothing, so that every pixel is one of those colours.
#pragma once

#include <QIcon>
#include <QPixmap>

#include <cstdint>

// Bitmap ids of the bar's buttons.
enum BarBitmap : int32_t {
    BitmapOpen = 201,          // 20 x 20
    BitmapPlay = 203,          // the others 16 x 16
    BitmapStop = 204,
    BitmapPause = 205,
    BitmapPrevious = 206,
    BitmapNext = 404,
    BitmapSkipBackward = 407,
    BitmapSkipForward = 406,
};

// Colours that only the Play and the Stop picture use: a test that looks at the screen tells
// the bar's state from them (a disabled button shows its picture greyed).
constexpr uint32_t PlayPictureRgb = 0x008000;  // the Play triangle
constexpr uint32_t StopPictureRgb = 0xFF0000;  // the Stop square

// The picture of a bar bitmap, on a transparent ground; a null pixmap for an unknown id (the
// separators name a bitmap that does not exist).
QPixmap bar_bitmap(int32_t id);

// The program's icon (window and desktop entry), at 16 and 32 pixels.
QIcon program_icon();
