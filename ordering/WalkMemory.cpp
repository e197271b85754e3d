#include "WalkMemory.h"

#include <algorithm>

#include "CaseFolding.h"
#include "TextHelpers.h"

namespace ds {

namespace {

// A hash key under which every name that SameTableName takes as equal is expected; lookups still
// confirm with SameTableName, so a name whose folding differs only costs a second query.
std::string FoldKey(std::string_view name) {
    name = WithoutTrailingBlanks(name);
    const bool ascii = std::all_of(name.begin(), name.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        std::string key(name);
        for (char& c : key) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return key;
    }
    return CaseFolded(name);
}

}  // namespace

WalkMemory::Completions& WalkMemory::of(WalkDirection direction) {
    return direction == WalkDirection::Referenced ? referenced_ : referencing_;
}

const WalkMemory::Completions& WalkMemory::of(WalkDirection direction) const {
    return direction == WalkDirection::Referenced ? referenced_ : referencing_;
}

bool WalkMemory::completed(WalkDirection direction, std::string_view table) const {
    const Completions& completions = of(direction);
    const auto bucket = completions.byKey.find(FoldKey(table));
    if (bucket == completions.byKey.end()) {
        return false;
    }
    return std::any_of(bucket->second.begin(), bucket->second.end(),
                       [&](const std::string& name) { return SameTableName(name, table); });
}

void WalkMemory::markCompleted(WalkDirection direction, std::string_view table) {
    if (completed(direction, table)) {
        return;
    }
    Completions& completions = of(direction);
    completions.byKey[FoldKey(table)].emplace_back(table);
    completions.order.emplace_back(table);
}

std::size_t WalkMemory::mark(WalkDirection direction) const {
    return of(direction).order.size();
}

void WalkMemory::forgetSince(WalkDirection direction, std::size_t mark) {
    Completions& completions = of(direction);
    while (completions.order.size() > mark) {
        const std::string& name = completions.order.back();
        const auto bucket = completions.byKey.find(FoldKey(name));
        if (bucket != completions.byKey.end()) {
            std::vector<std::string>& names = bucket->second;
            const auto at = std::find(names.begin(), names.end(), name);
            if (at != names.end()) {
                names.erase(at);
            }
            if (names.empty()) {
                completions.byKey.erase(bucket);
            }
        }
        completions.order.pop_back();
    }
}

}  // namespace ds
