// The statement texts that the tool sends and the test double answers, byte for byte: each line
// followed by CR LF, parameters as "?" markers.
#pragma once

#include <string_view>

namespace ds::statements {

inline constexpr std::string_view IdentityColumns =
    "select name from syscolumns\r\n"
    "where id=object_id(?) and colstat &1=1\r\n";

inline constexpr std::string_view InsertableColumns =
    "select [name] from syscolumns where id=object_id(?) and iscomputed=0 and xtype<>189\r\n";

// Followed by a bracket-quoted name, or a bracket-quoted schema, "." and bracket-quoted name, and
// CR LF.
inline constexpr std::string_view AllRowsPrefix = "select * from ";
// A filtered all-rows query puts this and the user's condition between the name and CR LF.
inline constexpr std::string_view AllRowsCondition = " where ";

// The all-rows query of a table with sql_variant columns puts, between "select *" and " from ",
// for each such column [c]: "," + VariantPropertyStart + [c] + ",'" + property + "') as " +
// type + ")" for each property of VariantProperties in order.
inline constexpr std::string_view AllRowsSelect = "select *";
inline constexpr std::string_view VariantPropertyStart = "cast(sql_variant_property(";
struct VariantPropertyText {
    std::string_view property;
    std::string_view type;
};
inline constexpr VariantPropertyText VariantProperties[] = {
    {"BaseType", "sysname"}, {"Precision", "int"}, {"Scale", "int"}, {"MaxLength", "int"}};

inline constexpr std::string_view UserTables =
    "SELECT * FROM sys.objects WHERE  type in (N'U') and [name]<>'sysdiagrams' and "
    "is_ms_shipped=0 and is_published=0 and is_schema_published=0 order by [name]\r\n";

// Schema and name of every user table that the table list shows, for resolving bare names.
inline constexpr std::string_view UserTableSchemas =
    "select s.name SchemaName,t.name TableName from sys.tables t join sys.schemas s on "
    "s.schema_id=t.schema_id where t.name<>'sysdiagrams' and t.is_ms_shipped=0 and "
    "t.is_published=0 and t.is_schema_published=0\r\n";

// Object id, schema and catalogue row count of every user table, for the window's tooltips.
inline constexpr std::string_view TableDetails =
    "select o.object_id ObjectId,s.name SchemaName,sum(p.rows) TableRows from sys.objects o "
    "join sys.schemas s on s.schema_id=o.schema_id join sys.partitions p on "
    "p.object_id=o.object_id and p.index_id<2 where o.type=N'U' group by o.object_id,s.name\r\n";

// Every column of every user table and view, with the object's id, schema, name, whether the
// table list shows it and its row estimate, and the column's identity and insertable flags: the
// insert script's one catalogue query.
inline constexpr std::string_view UserTableColumns =
    "select o.object_id ObjectId,s.name SchemaName,o.name TableName,case when o.type='U' and "
    "o.name<>'sysdiagrams' and o.is_ms_shipped=0 and o.is_published=0 and "
    "o.is_schema_published=0 then 1 else 0 end Listed,isnull(p.RowEstimate,0) RowEstimate,"
    "c.name ColumnName,c.colstat&1 IsIdentity,case when c.iscomputed=0 and c.xtype<>189 then 1 "
    "else 0 end Insertable from sys.objects o join sys.schemas s on s.schema_id=o.schema_id join "
    "syscolumns c on c.id=o.object_id left join (select object_id,sum(rows) RowEstimate from "
    "sys.partitions where index_id<2 group by object_id) p on p.object_id=o.object_id where "
    "o.type in ('U','V') order by o.object_id,c.colid\r\n";

// Every column pair of every foreign key, with both tables' ids, names, name lookups and schemas:
// the order lists' one query, over which the walks run in memory.
inline constexpr std::string_view ForeignKeys =
    "select b.fkeyid ReferencingId,f.name ReferencingName,(select max(o.id) from sysobjects o "
    "where o.name=f.name) ReferencingLookupId,b.rkeyid ReferencedId,r.name ReferencedName,"
    "(select max(o.id) from sysobjects o where o.name=r.name) ReferencedLookupId,case when "
    "f.name=r.name then 1 else 0 end SameName,object_schema_name(b.fkeyid) ReferencingSchema,"
    "object_schema_name(b.rkeyid) ReferencedSchema from sysforeignkeys b join sysobjects f on "
    "f.id=b.fkeyid join sysobjects r on r.id=b.rkeyid order by b.constid,b.keyno\r\n";

inline constexpr std::string_view Databases = "select [name] from master.dbo.sysdatabases\r\n";

// The session statements of the command line's --snapshot.
inline constexpr std::string_view SnapshotIsolation =
    "SET TRANSACTION ISOLATION LEVEL SNAPSHOT\r\n";
inline constexpr std::string_view BeginTransaction = "BEGIN TRANSACTION\r\n";
inline constexpr std::string_view CommitTransaction = "COMMIT TRANSACTION\r\n";

// The per-table statements that the foreign-key walks and the order lists sent before they read
// every key at once; the double still answers them, for the tests that compare the two ways.
inline constexpr std::string_view ReferencedTablesWalk =
    " declare @id bigint\r\n"
    " select @id=id from sysobjects where name=?\r\n"
    " select a.name  BeReferenceTableName,\r\n"
    "        b.rkey  BeReferencePos,\r\n"
    "        c.name  BeReferenceColumn,\r\n"
    "        b.fkey  ReferencePos,\r\n"
    "        d.name  ReferenceColumn\r\n"
    " from sysforeignkeys b,sysobjects a,syscolumns c,\r\n"
    " (select name,colid from syscolumns where id=@id) d\r\n"
    " where a.id=b.rkeyid and b.fkeyid=@id\r\n"
    " and c.id=a.id and c.colid=b.rkey\r\n"
    " and d.colid=b.fkey\r\n"
    " and a.name<>?\r\n";

inline constexpr std::string_view ReferencingTablesWalk =
    " declare @id bigint\r\n"
    " select @id=id from sysobjects where name=?\r\n"
    " select a.name  ReferenceTableName,\r\n"
    "        b.rkey  BeReferencePos,\r\n"
    "        c.name  BeReferenceColumn,\r\n"
    "        b.fkey  ReferencePos,\r\n"
    "        d.name  ReferenceColumn\r\n"
    " from sysforeignkeys b,sysobjects a,syscolumns c,\r\n"
    " (select name,colid from syscolumns where id=@id) d\r\n"
    " where a.id=b.fkeyid and b.rkeyid=@id\r\n"
    " and c.id=a.id and c.colid=b.fkey\r\n"
    " and d.colid=b.rkey\r\n"
    " and a.name<>?\r\n";

// The same two walks for the command line's lists where tables of several schemas share a name:
// the table looked up by object id (the parameter its schema-qualified name), the schema of each
// table found in a first column, and only the table itself left out.
inline constexpr std::string_view ReferencedTablesWalkById =
    " declare @id bigint\r\n"
    " select @id=object_id(?)\r\n"
    " select object_schema_name(a.id) BeReferenceSchemaName,\r\n"
    "        a.name  BeReferenceTableName,\r\n"
    "        b.rkey  BeReferencePos,\r\n"
    "        c.name  BeReferenceColumn,\r\n"
    "        b.fkey  ReferencePos,\r\n"
    "        d.name  ReferenceColumn\r\n"
    " from sysforeignkeys b,sysobjects a,syscolumns c,\r\n"
    " (select name,colid from syscolumns where id=@id) d\r\n"
    " where a.id=b.rkeyid and b.fkeyid=@id\r\n"
    " and c.id=a.id and c.colid=b.rkey\r\n"
    " and d.colid=b.fkey\r\n"
    " and a.id<>@id\r\n";

inline constexpr std::string_view ReferencingTablesWalkById =
    " declare @id bigint\r\n"
    " select @id=object_id(?)\r\n"
    " select object_schema_name(a.id) ReferenceSchemaName,\r\n"
    "        a.name  ReferenceTableName,\r\n"
    "        b.rkey  BeReferencePos,\r\n"
    "        c.name  BeReferenceColumn,\r\n"
    "        b.fkey  ReferencePos,\r\n"
    "        d.name  ReferenceColumn\r\n"
    " from sysforeignkeys b,sysobjects a,syscolumns c,\r\n"
    " (select name,colid from syscolumns where id=@id) d\r\n"
    " where a.id=b.fkeyid and b.rkeyid=@id\r\n"
    " and c.id=a.id and c.colid=b.fkey\r\n"
    " and d.colid=b.rkey\r\n"
    " and a.id<>@id\r\n";

// The referenced-check of the insert-order command ...
inline constexpr std::string_view InsertReferencedCheck =
    " select distinct a. name BeReferenceTableName\r\n"
    " from sysforeignkeys b ,sysobjects a,syscolumns c \r\n"
    " where a.id=b.rkeyid \r\n"
    " and c.id=a.id and c.colid=b.rkey\r\n"
    " and a.name=?\r\n";

// ... and of the delete-order command, which differs in the letter case of one column name.
inline constexpr std::string_view DeleteReferencedCheck =
    " select distinct a. name beReferenceTableName\r\n"
    " from sysforeignkeys b ,sysobjects a,syscolumns c \r\n"
    " where a.id=b.rkeyid \r\n"
    " and c.id=a.id and c.colid=b.rkey\r\n"
    " and a.name=?\r\n";

// The same two referenced-checks for the command line's lists where tables of several schemas
// share a name: the table looked up by object id.
inline constexpr std::string_view InsertReferencedCheckById =
    " select distinct a. name BeReferenceTableName\r\n"
    " from sysforeignkeys b ,sysobjects a,syscolumns c \r\n"
    " where a.id=b.rkeyid \r\n"
    " and c.id=a.id and c.colid=b.rkey\r\n"
    " and a.id=object_id(?)\r\n";

inline constexpr std::string_view DeleteReferencedCheckById =
    " select distinct a. name beReferenceTableName\r\n"
    " from sysforeignkeys b ,sysobjects a,syscolumns c \r\n"
    " where a.id=b.rkeyid \r\n"
    " and c.id=a.id and c.colid=b.rkey\r\n"
    " and a.id=object_id(?)\r\n";

}  // namespace ds::statements
