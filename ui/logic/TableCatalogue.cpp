#include "TableCatalogue.h"

#include "TableFilter.h"
#include "TextHelpers.h"

namespace ds {

TableCatalogue::TableCatalogue(const std::vector<std::string>& names,
                               const std::vector<std::string>& objectIds,
                               const std::vector<TableDetail>& details) {
    std::unordered_map<std::string, const TableDetail*> byId;
    for (const TableDetail& detail : details) {
        byId.emplace(detail.objectId, &detail);
    }
    tables_.reserve(names.size());
    for (std::size_t row = 0; row < names.size(); ++row) {
        CatalogueTable table{names[row], std::nullopt, std::nullopt};
        if (row < objectIds.size()) {
            if (const auto found = byId.find(objectIds[row]); found != byId.end()) {
                table.schema = found->second->schema;
                table.rows = found->second->rows;
            }
        }
        byName_[FoldedText(WithoutTrailingBlanks(table.name))].push_back(tables_.size());
        tables_.push_back(std::move(table));
    }
}

const CatalogueTable* TableCatalogue::atRow(std::size_t row) const {
    return row < tables_.size() ? &tables_[row] : nullptr;
}

std::vector<const CatalogueTable*> TableCatalogue::named(std::string_view name) const {
    std::vector<const CatalogueTable*> found;
    const auto candidates = byName_.find(FoldedText(WithoutTrailingBlanks(name)));
    if (candidates != byName_.end()) {
        for (std::size_t position : candidates->second) {
            if (SameTableName(tables_[position].name, name)) {
                found.push_back(&tables_[position]);
            }
        }
    }
    return found;
}

std::string GroupedDigits(std::uint64_t count) {
    const std::string digits = std::to_string(count);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return grouped;
}

std::string EntryTooltip(std::string_view entry, const std::vector<const CatalogueTable*>& tables,
                         bool listed) {
    if (tables.empty()) {
        std::string tip = QuoteName(entry);
        if (listed) {
            tip += "\n当前数据库中没有这个表";
        }
        return tip;
    }
    std::string tip;
    for (const CatalogueTable* table : tables) {
        if (!tip.empty()) {
            tip += '\n';
        }
        tip += table->schema ? QuoteName(*table->schema) + "." + QuoteName(table->name)
                             : QuoteName(table->name);
        if (table->rows) {
            tip += "　约 " + GroupedDigits(*table->rows) + " 行（系统目录）";
        }
    }
    if (tables.size() > 1) {
        tip += "\n多个架构中都有这个表名：生成列表和脚本时无法确定是哪一个表";
    }
    return tip;
}

std::string SchemaSuffix(const std::vector<const CatalogueTable*>& tables) {
    std::string suffix;
    for (const CatalogueTable* table : tables) {
        if (!table->schema || (tables.size() == 1 && SameText(*table->schema, "dbo"))) {
            continue;
        }
        if (!suffix.empty()) {
            suffix += ", ";
        }
        suffix += *table->schema;
    }
    return suffix;
}

}  // namespace ds
