// Build step: writes the window icon as PNG files in the layout of the hicolor icon theme,
// FOLDER/<size>x<size>/apps/datascript.png, one for each size given, for the install rules.
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "WindowIcon.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER SIZE...\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path folder = root / name / "apps";
        const std::filesystem::path file = folder / "datascript.png";
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (size < 16 || size > 512 || error ||
            !ds::WindowIconImage(size).save(QString::fromStdString(file.string()), "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            return 1;
        }
    }
    return 0;
}
