// The nine pictures of the panel's buttons, 16 x 16 pixels in 16 colours: for Play, Stop and
// Pause (base ids 10001, 10004, 10007) the normal picture (base), the pressed one (base + 1)
// and the one with the keyboard focus (base + 2).
#pragma once

#include <QImage>

enum ButtonPictureId {
    PlayPicture = 10001,
    StopPicture = 10004,
    PausePicture = 10007,
};

// The picture with this id; a null image for any other id.
QImage button_picture(int id);
