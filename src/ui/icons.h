// The program's pictures: its icon in the enabled and disabled states and the logo's
// "eyes" picture, rendered from the artwork compiled into the binary.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace popsweep {

// The tray, window and menu icon, with a picture at each size a panel or window manager
// commonly asks for, so that none of them is a blurred scaling of another.
QIcon ProgramIcon(bool enabled);

// The icon of one state as a single square picture of size pixels; null when size < 1.
QPixmap IconPicture(bool enabled, int size);

// The logo's picture while a mouse button is held on it; null when size < 1.
QPixmap EyesPicture(int size);

}  // namespace popsweep
