#include "ForeignKeyWalk.h"

#include <exception>
#include <optional>
#include <string_view>

#include "TextHelpers.h"

namespace ds {

namespace {

constexpr const char* WalkFailedMessage = "获取表引用顺序失败";

// One walk from a starting table. Each step (visit of a table) takes the table's neighbours from
// the catalogue and, for each in the server's order, first walks the neighbour and then appends
// it unless the list already names it: depth-first post-order.
//
// Two things keep the work bounded.
//
// Names on the chain and in the memory are compared as the server compares them (SameTableName),
// so a chosen name with trailing blanks is the very table the server finds for it.
//
// The chain: the tables whose steps are running, the starting table first. A neighbour on the
// chain is passed over, neither walked nor appended: the step that entered it appends it when it
// returns, after everything found beneath it, so a cycle ends and the table by which the walk
// entered the cycle comes last among the cycle's tables.
//
// The memory: a table whose walk completed without failure in this command is not walked again;
// the list comes out exactly as if it were. Without failures, a walk of table X under chain C
// appends exactly those tables reachable from X through tables outside C and X that the list
// does not yet hold. Say X completed under chain C1, and is reached again under chain C2. Take
// any table Y reachable from X through tables outside C2 and X. If that path avoids C1 too, the
// first walk of X appended Y, or found it in the list. Otherwise let M be the path's last table
// in C1; M is not in C2, so its step has ended since, under a chain that is part of C1, and the
// rest of the path avoids that chain and M: the walk of M appended Y or found it in the list
// (and M itself was appended by the step, or the command, that walked it). So every table the
// second walk could reach is already in the list: it would only try to append tables that are
// there, and skipping it changes nothing. Each table is thus walked at most once per command,
// and the work grows with the tables reached, not with the paths through the keys.
//
// A step whose walk saw a failure (its own, or any step's beneath it) is not remembered, and
// neither is anything that completed while it ran: the argument above relies on every step that
// ended in between having completed, so those tables are walked again if they are reached again.
//
// With qualified list names, the list, the chain and the memory hold list entries
// (TableNameResolver::entryFor), one spelling per table; a step looks its table up by the
// entry's bare name, or by schema and name where tables of several schemas share a name. A
// "[schema].[name]" entry in a list of bare names (the command line's list given to the window)
// is looked up by schema and name so too, and the tables found from it are named by their entries.
class Walk {
public:
    Walk(WalkDirection direction, std::vector<std::string>& list, const ForeignKeyCatalog& keys,
         MessageSink& messages, WalkMemory& memory, TableNameResolver* names, ListNames listNames)
        : direction_(direction),
          list_(list),
          keys_(keys),
          messages_(messages),
          memory_(memory),
          names_(names),
          qualified_(names != nullptr && listNames == ListNames::Qualified) {}

    // Returns whether the step and every step beneath it went without failure.
    bool step(const std::string& table) {
        if (memory_.completed(direction_, table)) {
            return true;
        }
        chain_.push_back(table);
        const std::size_t mark = memory_.mark(direction_);
        bool clean = true;
        try {
            for (const std::string& found : neighboursOf(table)) {
                if (onChain(found)) {
                    continue;
                }
                if (names_) {
                    names_->resolve(found);
                }
                clean = step(found) && clean;
                if (!FindTableName(list_, found)) {
                    list_.push_back(found);
                }
            }
        } catch (const AmbiguousTableName&) {
            throw;  // no order can be told; the command fails
        } catch (const std::exception& failure) {
            messages_.plainBox(WalkFailedMessage, FailureCause(failure));
            clean = false;
        }
        chain_.pop_back();
        if (clean) {
            memory_.markCompleted(direction_, table);
        } else {
            memory_.forgetSince(direction_, mark);
        }
        return clean;
    }

private:
    // The tables one step from `table` finds, as the list names them.
    std::vector<std::string> neighboursOf(const std::string& table) const {
        std::vector<std::string> found;
        if (names_ == nullptr) {
            for (const std::string_view name : keys_.neighbours(direction_, table)) {
                found.emplace_back(name);
            }
            return found;
        }
        const ResolvedTable resolved = names_->resolve(table);
        if ((qualified_ && names_->namesShared()) || !resolved.entry.empty()) {
            const std::string schema = resolved.schema.empty() ? "dbo" : resolved.schema;
            for (const KeyTable& other : keys_.neighbours(direction_, schema, resolved.name)) {
                found.push_back(
                    names_->entryFor({std::string(other.schema), std::string(other.name)}));
            }
            return found;
        }
        for (const std::string_view name :
             keys_.neighbours(direction_, qualified_ ? resolved.name : table)) {
            found.push_back(qualified_ ? names_->entryFor({std::string(), std::string(name)})
                                       : std::string(name));
        }
        return found;
    }

    bool onChain(std::string_view table) const {
        for (const std::string& entry : chain_) {
            if (SameTableName(entry, table)) {
                return true;
            }
        }
        return false;
    }

    WalkDirection direction_;
    std::vector<std::string>& list_;
    const ForeignKeyCatalog& keys_;
    MessageSink& messages_;
    WalkMemory& memory_;
    TableNameResolver* names_;
    bool qualified_;
    std::vector<std::string> chain_;
};

// Reads the foreign keys on the data module's main connection and walks them; a failing read
// is shown as a failing step is.
void WalkOnConnection(WalkDirection direction, const std::string& table,
                      std::vector<std::string>& list, DataModule& owner, MessageSink& messages,
                      WalkMemory& memory) {
    std::optional<ForeignKeyCatalog> keys;
    try {
        keys = ForeignKeyCatalog::read(owner);
    } catch (const std::exception& failure) {
        messages.plainBox(WalkFailedMessage, FailureCause(failure));
        return;
    }
    Walk(direction, list, *keys, messages, memory, nullptr, ListNames::Bare).step(table);
}

}  // namespace

void CollectReferencedTables(const std::string& table, std::vector<std::string>& list,
                             const ForeignKeyCatalog& keys, MessageSink& messages,
                             WalkMemory& memory, TableNameResolver* names, ListNames listNames) {
    Walk(WalkDirection::Referenced, list, keys, messages, memory, names, listNames).step(table);
}

void CollectReferencedTables(const std::string& table, std::vector<std::string>& list,
                             DataModule& owner, MessageSink& messages, WalkMemory& memory) {
    WalkOnConnection(WalkDirection::Referenced, table, list, owner, messages, memory);
}

void CollectReferencedTables(const std::string& table, std::vector<std::string>& list,
                             DataModule& owner, MessageSink& messages) {
    WalkMemory memory;
    CollectReferencedTables(table, list, owner, messages, memory);
}

void CollectReferencingTables(const std::string& table, std::vector<std::string>& list,
                              const ForeignKeyCatalog& keys, MessageSink& messages,
                              WalkMemory& memory, TableNameResolver* names, ListNames listNames) {
    Walk(WalkDirection::Referencing, list, keys, messages, memory, names, listNames).step(table);
}

void CollectReferencingTables(const std::string& table, std::vector<std::string>& list,
                              DataModule& owner, MessageSink& messages, WalkMemory& memory) {
    WalkOnConnection(WalkDirection::Referencing, table, list, owner, messages, memory);
}

void CollectReferencingTables(const std::string& table, std::vector<std::string>& list,
                              DataModule& owner, MessageSink& messages) {
    WalkMemory memory;
    CollectReferencingTables(table, list, owner, messages, memory);
}

}  // namespace ds
