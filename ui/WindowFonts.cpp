#include "WindowFonts.h"

#include <QStringList>

namespace ds {

namespace {

// Installed by the setup script (fonts-wqy-microhei); the others are common alternatives.
const QStringList ChineseFonts = {
    QStringLiteral("WenQuanYi Micro Hei"),
    QStringLiteral("Noto Sans CJK SC"),
    QStringLiteral("WenQuanYi Zen Hei"),
    QStringLiteral("AR PL UMing CN"),
};

}  // namespace

void InstallFontSubstitutes() {
    const QString family = QStringLiteral("MS Sans Serif");
    if (QFont::substitutes(family).isEmpty()) {
        QFont::insertSubstitutions(family, ChineseFonts);
    }
}

QFont MainWindowFont() {
    InstallFontSubstitutes();
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    return font;
}

}  // namespace ds
