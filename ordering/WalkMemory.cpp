#include "WalkMemory.h"

#include <algorithm>

#include "TextHelpers.h"

namespace ds {

WalkMemory::Completions& WalkMemory::of(WalkDirection direction) {
    return direction == WalkDirection::Referenced ? referenced_ : referencing_;
}

const WalkMemory::Completions& WalkMemory::of(WalkDirection direction) const {
    return direction == WalkDirection::Referenced ? referenced_ : referencing_;
}

bool WalkMemory::completed(WalkDirection direction, std::string_view table) const {
    const Completions& completions = of(direction);
    const auto bucket = completions.byKey.find(TableNameKey(table));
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
    completions.byKey[TableNameKey(table)].emplace_back(table);
    completions.order.emplace_back(table);
}

std::size_t WalkMemory::mark(WalkDirection direction) const {
    return of(direction).order.size();
}

void WalkMemory::forgetSince(WalkDirection direction, std::size_t mark) {
    Completions& completions = of(direction);
    while (completions.order.size() > mark) {
        const std::string& name = completions.order.back();
        const auto bucket = completions.byKey.find(TableNameKey(name));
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
