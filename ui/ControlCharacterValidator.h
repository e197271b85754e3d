// Keeps control characters (line breaks, NUL, tabs and the like) out of a one-line box: an edit
// that would add one, typed or pasted, is refused, and `refused` runs once the edit is over, so
// that the dialog can say why. Text set by the program is not checked, and an edit that removes
// or keeps such characters is allowed, so that a box holding one can still be corrected.
#pragma once

#include <QString>
#include <QValidator>
#include <functional>

class QLineEdit;

namespace ds {

class ControlCharacterValidator final : public QValidator {
    Q_OBJECT

public:
    ControlCharacterValidator(QLineEdit& box, std::function<void()> refused);

    State validate(QString& input, int& position) const override;

private:
    QLineEdit& box_;
    std::function<void()> refused_;
    QString last_;  // the box's text before the change being validated
};

// The number of control characters (Unicode category Cc) in `text`.
qsizetype CountControlCharacters(const QString& text);

}  // namespace ds
