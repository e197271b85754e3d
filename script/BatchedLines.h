// Script lines cut into batches: a GO line after a set number of statements and wherever a
// block of lines ends. With a batch size of 0 it only passes the lines on.
#pragma once

#include <cstddef>
#include <string_view>

#include "LineSink.h"

namespace ds {

class BatchedLines final : public LineSink {
public:
    BatchedLines(LineSink& out, std::size_t statementsPerBatch)
        : out_(out), statementsPerBatch_(statementsPerBatch) {}

    void append(std::string_view line) override;

    // Called before the lines of each counted statement: writes GO first when the batch already
    // holds its number of statements, so that no GO comes right before the end of a block.
    void startStatement();

    // Ends the batch with GO, when batching and a line was written since the last GO.
    void endBatch();

private:
    LineSink& out_;
    std::size_t statementsPerBatch_;
    std::size_t statements_ = 0;
    bool pending_ = false;
};

}  // namespace ds
