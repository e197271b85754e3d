// The settings dialog's drop-down list of databases, which can ask its dialog before its list
// opens: after a failed listing the list is fetched again when the user opens it.
#pragma once

#include <QComboBox>
#include <functional>

namespace ds {

class DatabaseBox final : public QComboBox {
    Q_OBJECT

public:
    using QComboBox::QComboBox;

    // Runs before the list opens; the list opens only when it returns true.
    void setBeforeOpening(std::function<bool()> beforeOpening) {
        beforeOpening_ = std::move(beforeOpening);
    }

    void showPopup() override;

private:
    std::function<bool()> beforeOpening_;
};

}  // namespace ds
