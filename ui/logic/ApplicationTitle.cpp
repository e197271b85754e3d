#include "ApplicationTitle.h"

#include <QString>

namespace ds {

std::string ApplicationTitle(std::string_view executableFileName) {
    QString name = QString::fromUtf8(executableFileName.data(),
                                     static_cast<qsizetype>(executableFileName.size()));
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0) {
        name.truncate(dot);
    }
    if (name.isEmpty()) {
        return {};
    }
    // The first character may be a surrogate pair; it stays as it is.
    const qsizetype firstLength = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return (name.left(firstLength) + name.mid(firstLength).toLower()).toStdString();
}

}  // namespace ds
