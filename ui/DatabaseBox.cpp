#include "DatabaseBox.h"

namespace ds {

void DatabaseBox::showPopup() {
    if (beforeOpening_ && !beforeOpening_()) {
        return;
    }
    QComboBox::showPopup();
}

}  // namespace ds
