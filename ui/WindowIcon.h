// The main window's own icon, drawn at run time: a small table grid.
#pragma once

#include <QIcon>

namespace ds {

QIcon MainWindowIcon();

}  // namespace ds
