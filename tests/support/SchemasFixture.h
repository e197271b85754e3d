// A database whose tables sit mostly outside schema dbo, for the tests of bare names resolved to
// their schemas: login sa / "pw", two databases.
//
// "Shop": keys across schemas, identity columns (dbo and others), a computed column, a table
// named like its schema, an empty table, and "]", "." and blanks in both a schema's and a
// table's name (whose ntext column makes the protocol name the table in its metadata). Every
// name is held by one table only.
//
//   dbo.Customers <- Sales.Orders -> Person.Person -> Person.Address
//   Sales.Orders <- Sales.[Order Lines] (computed Amount), Sales.Orders <- [x] .y].[a.b] c]
//   Production.Empty (no rows)
//
// "Twins": dbo.Item references dbo.Parent, Sales.Item holds rows of its own, and dbo.Basket
// references dbo.Item, so the name Item is shared by two schemas.
#pragma once

#include <string>
#include <vector>

namespace ds {

inline constexpr const char* SchemasFixtureJson = R"json({
  "server": "localhost",
  "logins": [{"name": "sa", "password": "pw"}],
  "databases": [{
    "name": "Shop",
    "tables": [
      {"name": "Customers",
       "columns": [{"name": "Id", "type": "int", "identity": true},
                   {"name": "Name", "type": "nvarchar(20)"}],
       "rows": [[1, "Ann"], [2, "O'Brien"]]},
      {"name": "Address", "schema": "Person",
       "columns": [{"name": "Id", "type": "int", "identity": true},
                   {"name": "City", "type": "nvarchar(20)"}],
       "rows": [[1, "武汉"]]},
      {"name": "Person", "schema": "Person",
       "columns": [{"name": "Id", "type": "int", "identity": true},
                   {"name": "AddressId", "type": "int"},
                   {"name": "Name", "type": "nvarchar(20)"}],
       "rows": [[1, 1, "李"]],
       "foreignKeys": [{"name": "FK_Person_Address", "columns": ["AddressId"],
                        "references": "Address", "referencesSchema": "Person",
                        "referencedColumns": ["Id"]}]},
      {"name": "Orders", "schema": "Sales",
       "columns": [{"name": "Id", "type": "int", "identity": true},
                   {"name": "CustomerId", "type": "int"},
                   {"name": "PersonId", "type": "int"}],
       "rows": [[10, 1, 1], [11, 2, 1]],
       "foreignKeys": [{"name": "FK_Orders_Customers", "columns": ["CustomerId"],
                        "references": "Customers", "referencedColumns": ["Id"]},
                       {"name": "FK_Orders_Person", "columns": ["PersonId"],
                        "references": "Person", "referencesSchema": "Person",
                        "referencedColumns": ["Id"]}]},
      {"name": "Order Lines", "schema": "Sales",
       "columns": [{"name": "OrderId", "type": "int"},
                   {"name": "Qty", "type": "int"},
                   {"name": "Price", "type": "decimal(9,2)"},
                   {"name": "Amount", "type": "decimal(18,2)", "computed": true}],
       "rows": [[10, 2, "1.50", "3.00"]],
       "foreignKeys": [{"name": "FK_OrderLines_Orders", "columns": ["OrderId"],
                        "references": "Orders", "referencesSchema": "Sales",
                        "referencedColumns": ["Id"]}]},
      {"name": "a.b] c", "schema": "x] .y",
       "columns": [{"name": "Id", "type": "int", "identity": true},
                   {"name": "OrderId", "type": "int"},
                   {"name": "Note", "type": "ntext"}],
       "rows": [[1, 10, "备注"]],
       "foreignKeys": [{"name": "FK_Odd_Orders", "columns": ["OrderId"],
                        "references": "Orders", "referencesSchema": "Sales",
                        "referencedColumns": ["Id"]}]},
      {"name": "Empty", "schema": "Production",
       "columns": [{"name": "Id", "type": "int", "identity": true}]}
    ]
  }, {
    "name": "Twins",
    "tables": [
      {"name": "Parent", "columns": [{"name": "Id", "type": "int"}], "rows": [[1]]},
      {"name": "Item",
       "columns": [{"name": "Id", "type": "int"}, {"name": "ParentId", "type": "int"}],
       "rows": [[1, 1]],
       "foreignKeys": [{"name": "FK_Item_Parent", "columns": ["ParentId"],
                        "references": "Parent", "referencedColumns": ["Id"]}]},
      {"name": "Item", "schema": "Sales",
       "columns": [{"name": "Id", "type": "int"}, {"name": "Note", "type": "nvarchar(10)"}],
       "rows": [[7, "sales"]]},
      {"name": "Basket",
       "columns": [{"name": "Id", "type": "int"}, {"name": "ItemId", "type": "int"}],
       "foreignKeys": [{"name": "FK_Basket_Item", "columns": ["ItemId"],
                        "references": "Item", "referencedColumns": ["Id"]}]}
    ]
  }]
})json";

// The table list of "Shop", as the window shows it (sorted by name).
inline const std::vector<std::string> SchemasShopTables = {
    "a.b] c", "Address", "Customers", "Empty", "Order Lines", "Orders", "Person"};

// Its insert-order list when every table is chosen, and the insert script of that list (each
// line ended by CR LF).
inline const std::vector<std::string> SchemasShopInsertOrder = {
    "Customers",   "Address",
    "Person",      "Orders",
    "a.b] c",      std::string(45, '-'),
    "Empty",       std::string(45, '-'),
    "Order Lines", std::string(45, '-')};

inline const std::string SchemasShopInsertScript =
    "SET IDENTITY_INSERT [Customers] ON\r\n"
    "INSERT [Customers] ([Id],[Name]) VALUES (1,N'Ann')\r\n"
    "INSERT [Customers] ([Id],[Name]) VALUES (2,N'O''Brien')\r\n"
    "SET IDENTITY_INSERT [Customers] OFF\r\n" +
    std::string(45, '-') +
    "\r\n"
    "SET IDENTITY_INSERT [Person].[Address] ON\r\n"
    "INSERT [Person].[Address] ([Id],[City]) VALUES (1,N'武汉')\r\n"
    "SET IDENTITY_INSERT [Person].[Address] OFF\r\n" +
    std::string(45, '-') +
    "\r\n"
    "SET IDENTITY_INSERT [Person].[Person] ON\r\n"
    "INSERT [Person].[Person] ([Id],[AddressId],[Name]) VALUES (1,1,N'李')\r\n"
    "SET IDENTITY_INSERT [Person].[Person] OFF\r\n" +
    std::string(45, '-') +
    "\r\n"
    "SET IDENTITY_INSERT [Sales].[Orders] ON\r\n"
    "INSERT [Sales].[Orders] ([Id],[CustomerId],[PersonId]) VALUES (10,1,1)\r\n"
    "INSERT [Sales].[Orders] ([Id],[CustomerId],[PersonId]) VALUES (11,2,1)\r\n"
    "SET IDENTITY_INSERT [Sales].[Orders] OFF\r\n" +
    std::string(45, '-') +
    "\r\n"
    "SET IDENTITY_INSERT [x]] .y].[a.b]] c] ON\r\n"
    "INSERT [x]] .y].[a.b]] c] ([Id],[OrderId],[Note]) VALUES (1,10,N'备注')\r\n"
    "SET IDENTITY_INSERT [x]] .y].[a.b]] c] OFF\r\n" +
    std::string(45, '-') +
    "\r\n"
    "INSERT [Sales].[Order Lines] ([OrderId],[Qty],[Price]) VALUES (10,2,1.5)\r\n" +
    std::string(45, '-') + "\r\n";

// Its delete-order list when every table is chosen, and the delete script of that list.
inline const std::vector<std::string> SchemasShopDeleteOrder = {"a.b] c",
                                                                std::string(45, '-'),
                                                                "Order Lines",
                                                                "Orders",
                                                                "Person",
                                                                "Address",
                                                                std::string(45, '-'),
                                                                "Customers",
                                                                std::string(45, '-'),
                                                                "Empty",
                                                                std::string(45, '-')};

inline const std::string SchemasShopDeleteScript =
    "delete from [x]] .y].[a.b]] c]\r\n"
    "delete from [Sales].[Order Lines]\r\n"
    "delete from [Sales].[Orders]\r\n"
    "delete from [Person].[Person]\r\n"
    "delete from [Person].[Address]\r\n"
    "delete from [Customers]\r\n"
    "delete from [Production].[Empty]\r\n";

// The reason given for the shared name Item of "Twins".
inline constexpr const char* TwinsItemReason = "表名“Item”在多个架构中都有：[dbo]、[Sales]";

}  // namespace ds
