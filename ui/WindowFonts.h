// The windows' fonts. Their families are the ones the tool has always named; where such a font
// is not installed, Qt's family substitution points it at an installed font that shows Chinese.
#pragma once

#include <QFont>
#include <QString>

namespace ds {

// Registers the substitutes once per process (repeated calls change nothing).
void InstallFontSubstitutes();

// "MS Sans Serif", 8 points (11 pixels at 96 dots per inch).
QFont MainWindowFont();

}  // namespace ds
