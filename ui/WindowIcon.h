// The main window's own icon, drawn at run time: a small table grid. The same drawing, at the
// sizes of the hicolor icon theme, is the icon that the installation gives the desktop menu.
#pragma once

#include <QIcon>
#include <QImage>

namespace ds {

// The icon drawn at `size` × `size` pixels, on a transparent background.
QImage WindowIconImage(int size);

// The window icon at 16, 32 and 48 pixels.
QIcon MainWindowIcon();

}  // namespace ds
