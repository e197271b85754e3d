#include "ControlCharacterValidator.h"

#include <QLineEdit>
#include <QMetaObject>
#include <algorithm>

namespace ds {

ControlCharacterValidator::ControlCharacterValidator(QLineEdit& box, std::function<void()> refused)
    : QValidator(&box), box_(box), refused_(std::move(refused)), last_(box.text()) {
    // The box validates a change after making it; the text before it is kept here.
    connect(&box, &QLineEdit::textChanged, this, [this](const QString& text) { last_ = text; });
}

QValidator::State ControlCharacterValidator::validate(QString& input, int& /*position*/) const {
    // Text set by the program (the box not modified by the user) is not checked.
    if (!box_.isModified() || CountControlCharacters(input) <= CountControlCharacters(last_)) {
        return Acceptable;
    }
    if (refused_) {
        // After the edit, not inside the box's own handling of it.
        QMetaObject::invokeMethod(
            const_cast<ControlCharacterValidator*>(this), [this] { refused_(); },
            Qt::QueuedConnection);
    }
    return Invalid;
}

qsizetype CountControlCharacters(const QString& text) {
    return std::count_if(text.begin(), text.end(),
                         [](QChar c) { return c.category() == QChar::Other_Control; });
}

}  // namespace ds
