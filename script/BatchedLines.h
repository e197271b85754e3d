// Script lines cut into batches: a GO line after a set number of statements and wherever a
// block of lines ends. With a batch size of 0 it only passes the lines on.
//
// In a script that runs as one transaction, every batch but the first may be preceded by a guard
// of its own: "IF @@ERROR<>0 AND @@TRANCOUNT>0 ROLLBACK TRANSACTION" (a batch that did not
// compile leaves the transaction open; XACT_ABORT rolls back after the others) and
// "IF @@TRANCOUNT=0 SET NOEXEC ON", then GO. Once a batch has failed, every later batch is then
// compiled but not run, whether or not the client goes on after the failure.
#pragma once

#include <cstddef>
#include <string_view>

#include "LineSink.h"

namespace ds {

class BatchedLines final : public LineSink {
public:
    enum class Guard {
        None,
        LaterBatches,  // the lines start the script's first batch
        EveryBatch,    // the lines start a batch after a GO
    };

    BatchedLines(LineSink& out, std::size_t statementsPerBatch, Guard guard = Guard::None)
        : out_(out),
          statementsPerBatch_(statementsPerBatch),
          guarded_(guard != Guard::None && statementsPerBatch != 0),
          guardNext_(guarded_ && guard == Guard::EveryBatch) {}

    void append(std::string_view line) override;

    // Called before the lines of each counted statement: writes GO first when the batch already
    // holds its number of statements, so that no GO comes right before the end of a block.
    void startStatement();

    // Ends the batch with GO, when batching and a line was written since the last GO.
    void endBatch();

    // The batches from here on get no guard: those that must run after a failure too.
    void stopGuarding() { guarded_ = guardNext_ = false; }

    // The guard's lines, the GO after them included.
    static constexpr std::string_view GuardLines[] = {
        "IF @@ERROR<>0 AND @@TRANCOUNT>0 ROLLBACK TRANSACTION", "IF @@TRANCOUNT=0 SET NOEXEC ON",
        "GO"};

private:
    LineSink& out_;
    std::size_t statementsPerBatch_;
    std::size_t statements_ = 0;
    bool pending_ = false;
    bool guarded_;
    bool guardNext_;  // the next line starts a batch that gets a guard
};

}  // namespace ds
