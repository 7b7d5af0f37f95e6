/*
 * Draws each button picture on request into a 16-colour indexed image: a grey face with a raised
 * or sunken border, a 10 x 10 symbol taken from a character grid, and a dotted frame for the focus
 * kind. button_picture maps an id to its symbol, colours and kind.
 */
#include "plugin/button_pictures.h"

#include <QColor>

namespace {

constexpr int side = 16;

// The sixteen colours of the pictures, by letter.
enum Colour : uint8_t {
    // Listed in palette order, so each value is the index of its colour and can be written to a
    // pixel directly.
    Black, DarkBlue, DarkGreen, DarkCyan, DarkRed, DarkMagenta, Brown, LightGrey,
    DarkGrey, Blue, Green, Cyan, Red, Magenta, Yellow, White,
};
const QRgb palette[16] = {
    0xFF000000, 0xFF000080, 0xFF008000, 0xFF008080, 0xFF800000, 0xFF800080, 0xFF808000, 0xFFC0C0C0,
    0xFF808080, 0xFF0000FF, 0xFF00FF00, 0xFF00FFFF, 0xFFFF0000, 0xFFFF00FF, 0xFFFFFF00, 0xFFFFFFFF,
};

// The symbols, 10 x 10, drawn in the middle of the button face: '#' the symbol's colour,
// '+' its dark edge.
const char* const playSymbol[10] = {
    "##........", "###+......", "#####+....", "#######+..", "#########+",
    "#########+", "#######+..", "#####+....", "###+......", "#+........",
};
const char* const stopSymbol[10] = {
    "#########+", "#########+", "#########+", "#########+", "#########+",
    "#########+", "#########+", "#########+", "#########+", "++++++++++",
};
const char* const pauseSymbol[10] = {
    "###+..###+", "###+..###+", "###+..###+", "###+..###+", "###+..###+",
    "###+..###+", "###+..###+", "###+..###+", "###+..###+", "###+..###+",
};

enum class Kind { Normal, Pressed, Focus };

QImage drawPicture(const char* const symbol[10], Colour colour, Colour edge, Kind kind) {
    QImage image(side, side, QImage::Format_Indexed8);
    image.setColorCount(16);
    for (int i = 0; i < 16; ++i) image.setColor(i, palette[i]);
    image.fill(LightGrey);

    // A raised face, or a sunken one while pressed.
    Colour light = kind == Kind::Pressed ? DarkGrey : White;
    Colour dark = kind == Kind::Pressed ? White : DarkGrey;
    // Outer ring: light along the top and left, black along the bottom and right; the dark line
    // one pixel inside these gives the bevel its depth.
    for (int i = 0; i < side; ++i) {
        image.setPixel(i, 0, light);
        image.setPixel(0, i, light);
        image.setPixel(i, side - 1, Black);
        image.setPixel(side - 1, i, Black);
    }
    for (int i = 1; i < side - 1; ++i) {
        image.setPixel(i, side - 2, dark);
        image.setPixel(side - 2, i, dark);
    }

    // A pressed symbol moves one pixel down and right, as if pushed into the face.
    int shift = kind == Kind::Pressed ? 1 : 0;
    // The symbol starts at pixel 3, so even with the shift it ends at pixel 13 at most, inside the
    // dark inner line at 14.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            char c = symbol[y][x];
            if (c == '#') image.setPixel(3 + x + shift, 3 + y + shift, colour);
            if (c == '+') image.setPixel(3 + x + shift, 3 + y + shift, edge);
        }

    // The focus picture: a dotted frame just inside the face's edge.
    if (kind == Kind::Focus) {
        // Dots at every second pixel from 2 to 12 on rows 2 and 13 and on columns 2 and 13, just
        // outside the unpressed symbol's area of 3 to 12.
        for (int i = 2; i < side - 2; i += 2) {
            image.setPixel(i, 2, Black);
            image.setPixel(i, side - 3, Black);
            image.setPixel(2, i, Black);
            image.setPixel(side - 3, i, Black);
        }
    }
    return image;
}

}  // namespace

QImage button_picture(int id) {
    const char* const* symbol;
    Colour colour, edge;
    int base;
    // Each base owns three ids; for example 10005 falls in Stop's range, and 10005 - 10004 = 1
    // picks the pressed kind.
    if (id >= PlayPicture && id < PlayPicture + 3) {
        symbol = playSymbol, colour = Green, edge = DarkGreen, base = PlayPicture;
    } else if (id >= StopPicture && id < StopPicture + 3) {
        symbol = stopSymbol, colour = Red, edge = DarkRed, base = StopPicture;
    } else if (id >= PausePicture && id < PausePicture + 3) {
        symbol = pauseSymbol, colour = Blue, edge = DarkBlue, base = PausePicture;
    } else {
        return QImage();
    }
    static const Kind kinds[3] = {Kind::Normal, Kind::Pressed, Kind::Focus};
    return drawPicture(symbol, colour, edge, kinds[id - base]);
}
