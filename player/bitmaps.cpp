/*
 * Paints the bar's button pictures and the program icon into transparent pixmaps with QPainter,
 * using only the fixed colour constants below. bar_bitmap maps a bar id to one of the draw
 * functions, and program_icon joins two sizes of one scaled tile. Each picture starts from
 * blank(), so every pixel left unpainted stays transparent.
 */
#include "player/bitmaps.h"

#include <QColor>
#include <QPainter>
#include <QPolygon>

#include <initializer_list>

namespace {

// The sixteen colours.
const QColor black(0, 0, 0);
const QColor maroon(128, 0, 0);
const QColor green(0, 128, 0);
const QColor olive(128, 128, 0);
const QColor navy(0, 0, 128);
const QColor purple(128, 0, 128);
const QColor teal(0, 128, 128);
const QColor silver(192, 192, 192);
const QColor gray(128, 128, 128);
const QColor red(255, 0, 0);
const QColor lime(0, 255, 0);
const QColor yellow(255, 255, 0);
const QColor blue(0, 0, 255);
const QColor white(255, 255, 255);

// The ground is square and transparent, so only the pixels that are painted show on the bar.
QPixmap blank(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A polygon filled with `fill` and outlined with `line`, pixel by pixel.
void shape(QPainter& painter, std::initializer_list<QPoint> corners, const QColor& fill,
           const QColor& line) {
    painter.setPen(line);
    painter.setBrush(fill);
    // Both corners and outline are drawn with the given pen, so a polygon's border is one pixel
    // wide in the line colour.
    painter.drawPolygon(QPolygon(QList<QPoint>(corners)));
}

void box(QPainter& painter, int x, int y, int width, int height, const QColor& fill,
         const QColor& line) {
    painter.setPen(line);
    painter.setBrush(fill);
    // With a one-pixel pen, drawRect covers one pixel more than its size in each direction. The -
    // 1 makes the box exactly width by height: box(p, 3, 3, 10, 10) covers pixels 3 to 12.
    painter.drawRect(x, y, width - 1, height - 1);
}

QPixmap drawOpen() {
    QPixmap pixmap = blank(20);
    QPainter p(&pixmap);
    // A folder, open towards the viewer...
    shape(p, {{1, 5}, {7, 5}, {9, 7}, {16, 7}, {16, 17}, {1, 17}}, olive, black);
    shape(p, {{4, 10}, {19, 10}, {16, 17}, {1, 17}}, yellow, black);
    // ...with a note coming out of it.
    p.setPen(black);
    p.setBrush(black);
    p.drawLine(14, 1, 14, 8);
    p.drawLine(15, 1, 17, 3);
    p.drawEllipse(11, 7, 3, 2);
    return pixmap;
}

QPixmap drawPlay() {
    QPixmap pixmap = blank(16);
    QPainter p(&pixmap);
    // Fill and outline are the same green, so the triangle has a single colour. The lime line is
    // drawn afterwards so that it sits on top of the triangle.
    shape(p, {{4, 2}, {12, 8}, {4, 14}}, green, green);
    p.setPen(lime);
    p.drawLine(5, 4, 5, 12);
    return pixmap;
}

QPixmap drawStop() {
    QPixmap pixmap = blank(16);
    QPainter p(&pixmap);
    // The box covers pixels 3 to 12 both ways, which centres it in the 16-pixel square.
    box(p, 3, 3, 10, 10, red, maroon);
    return pixmap;
}

QPixmap drawPause() {
    QPixmap pixmap = blank(16);
    QPainter p(&pixmap);
    // The two 4-pixel bars span 3 to 6 and 9 to 12, leaving a 2-pixel gap between them.
    box(p, 3, 3, 4, 10, blue, navy);
    box(p, 9, 3, 4, 10, blue, navy);
    return pixmap;
}

// One step: a bar and a triangle, pointing left or right.
QPixmap drawStep(bool forward) {
    QPixmap pixmap = blank(16);
    QPainter p(&pixmap);
    if (forward) {
        // The triangle spans x 3 to 10, and the bar sits just past its tip at 11 to 12, over the
        // same rows 3 to 13.
        shape(p, {{3, 3}, {10, 8}, {3, 13}}, teal, navy);
        box(p, 11, 3, 2, 11, navy, navy);
    } else {
        box(p, 3, 3, 2, 11, navy, navy);
        shape(p, {{12, 3}, {5, 8}, {12, 13}}, teal, navy);
    }
    return pixmap;
}

// A skip: two triangles, pointing left or right.
QPixmap drawSkip(bool forward) {
    QPixmap pixmap = blank(16);
    QPainter p(&pixmap);
    if (forward) {
        // The triangles span 1 to 7 and 8 to 14 and touch without overlapping. The backward case
        // mirrors them about x = 7.5.
        shape(p, {{1, 3}, {7, 8}, {1, 13}}, purple, black);
        shape(p, {{8, 3}, {14, 8}, {8, 13}}, purple, black);
    } else {
        shape(p, {{14, 3}, {8, 8}, {14, 13}}, purple, black);
        shape(p, {{7, 3}, {1, 8}, {7, 13}}, purple, black);
    }
    return pixmap;
}

QPixmap drawIcon(int size) {
    QPixmap pixmap = blank(size);
    QPainter p(&pixmap);
    // Drawn on a 32-unit grid and scaled, so the 16-pixel copy is the 32-pixel drawing halved.
    p.scale(size / 32.0, size / 32.0);
    // A speaker-grey tile with a wave and a note.
    box(p, 1, 1, 30, 30, silver, gray);
    p.setPen(QPen(teal, 2));
    p.setBrush(Qt::NoBrush);
    // Qt angles are in sixteenths of a degree, so 180 * 16 is a half circle. The first arc is the
    // upper half of one circle and the second the lower half of the next, and the circles meet at
    // x 16 to form a wave.
    p.drawArc(4, 12, 12, 12, 0, 180 * 16);
    p.drawArc(16, 12, 12, 12, 180 * 16, 180 * 16);
    p.setPen(black);
    p.setBrush(navy);
    p.drawEllipse(12, 20, 7, 5);
    box(p, 18, 5, 2, 18, black, black);
    shape(p, {{19, 5}, {26, 9}, {26, 12}, {19, 8}}, navy, black);
    p.setPen(white);
    p.drawLine(2, 2, 29, 2);
    return pixmap;
}

}  // namespace

// Previous and Next share drawStep, and the two skips share drawSkip; only the direction flag
// tells each pair apart.
QPixmap bar_bitmap(int32_t id) {
    switch (id) {
        case BitmapOpen: return drawOpen();
        case BitmapPlay: return drawPlay();
        case BitmapStop: return drawStop();
        case BitmapPause: return drawPause();
        case BitmapPrevious: return drawStep(false);
        case BitmapNext: return drawStep(true);
        case BitmapSkipBackward: return drawSkip(false);
        case BitmapSkipForward: return drawSkip(true);
        default: return QPixmap();
    }
}

QIcon program_icon() {
    QIcon icon;
    // Both sizes are added, so QIcon can use the one nearest the size it is asked for instead of
    // scaling a single pixmap.
    icon.addPixmap(drawIcon(16));
    icon.addPixmap(drawIcon(32));
    return icon;
}
