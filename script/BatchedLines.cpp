#include "BatchedLines.h"

namespace ds {

void BatchedLines::append(std::string_view line) {
    if (guardNext_) {
        guardNext_ = false;
        for (const std::string_view guardLine : GuardLines) {
            out_.append(guardLine);
        }
    }
    out_.append(line);
    pending_ = true;
}

void BatchedLines::startStatement() {
    if (statementsPerBatch_ != 0 && statements_ == statementsPerBatch_) {
        endBatch();
    }
    ++statements_;
}

void BatchedLines::endBatch() {
    if (statementsPerBatch_ != 0 && pending_) {
        out_.append("GO");
        guardNext_ = guarded_;
    }
    pending_ = false;
    statements_ = 0;
}

}  // namespace ds
