// A small shop database for tests: identity, computed and rowversion columns, foreign keys of
// one and two columns, a self-reference, a second schema, awkward names, tables the table list
// leaves out, and a view.
#pragma once

namespace ds {

inline constexpr const char* SampleFixtureJson = R"json({
  "server": "localhost",
  "integratedSecurity": true,
  "logins": [
    {"name": "sa", "password": "secret"},
    {"name": "reader", "password": "p=w;d", "defaultDatabase": "Shop"}
  ],
  "databases": [{
    "name": "Shop",
    "tables": [
      {"name": "Orders",
       "columns": [
         {"name": "Id", "type": "int", "identity": true},
         {"name": "CustomerId", "type": "int"},
         {"name": "Note", "type": "nvarchar(50)"},
         {"name": "Total", "type": "money", "computed": true},
         {"name": "Version", "type": "rowversion"}
       ],
       "rows": [[1, 7, "It's", "12.5000", "0x00000000000007D1"],
                [2, 7, null, null, "0x00000000000007D2"]],
       "foreignKeys": [{"name": "FK_Orders_Customers", "columns": ["CustomerId"],
                        "references": "Customers", "referencedColumns": ["Id"]}]},
      {"name": "Customers",
       "columns": [{"name": "Id", "type": "int", "identity": true},
                   {"name": "Name", "type": "nvarchar(40)"}],
       "rows": [[7, "Ann"]]},
      {"name": "OrderLines",
       "columns": [{"name": "OrderId", "type": "int"}, {"name": "LineNo", "type": "smallint"},
                   {"name": "PartA", "type": "int"}, {"name": "PartB", "type": "int"}],
       "foreignKeys": [
         {"name": "FK_OrderLines_Orders", "columns": ["OrderId"],
          "references": "Orders", "referencedColumns": ["Id"]},
         {"name": "FK_OrderLines_Parts", "columns": ["PartB", "PartA"],
          "references": "parts", "referencedColumns": ["B", "A"]}]},
      {"name": "Parts",
       "columns": [{"name": "A", "type": "int"}, {"name": "B", "type": "int"}]},
      {"name": "Staff",
       "columns": [{"name": "Id", "type": "int"}, {"name": "BossId", "type": "int"},
                   {"name": "CustomerId", "type": "int"}],
       "foreignKeys": [
         {"name": "FK_Staff_Staff", "columns": ["BossId"],
          "references": "Staff", "referencedColumns": ["Id"]},
         {"name": "FK_Staff_Customers", "columns": ["CustomerId"],
          "references": "Customers", "referencedColumns": ["Id"]}]},
      {"name": "Orders", "schema": "archive",
       "columns": [{"name": "Id", "type": "int"}, {"name": "CustomerId", "type": "int"}],
       "rows": [[100, 7]],
       "foreignKeys": [{"name": "FK_Archive_Customers", "columns": ["CustomerId"],
                        "references": "Customers", "referencedColumns": ["Id"]}]},
      {"name": "a]b, [c].d 订单",
       "columns": [{"name": "x]y", "type": "varchar(10)"}],
       "rows": [["v"]]},
      {"name": "bonus",
       "columns": [{"name": "Id", "type": "int"}]},
      {"name": "sysdiagrams", "columns": [{"name": "Id", "type": "int"}]},
      {"name": "Shipped", "isMsShipped": true, "columns": [{"name": "Id", "type": "int"}]},
      {"name": "Published", "isPublished": true, "columns": [{"name": "Id", "type": "int"}]},
      {"name": "SchemaPublished", "isSchemaPublished": true,
       "columns": [{"name": "Id", "type": "int"}]}
    ],
    "objects": [{"name": "vOrders", "type": "V"}]
  }, {
    "name": "Empty"
  }]
})json";

}  // namespace ds
