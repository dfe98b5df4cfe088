// The dream table as a dictionary file holds it: its name, its columns, the statements that
// create it and read it, and the markup of its interpretations. Plain C++ without Qt, so
// that the build tool that writes the dictionary, the benchmark and the fuzz seeds share it
// with the program.
#pragma once

namespace dreamschema {

inline constexpr char Table[] = "somra";
inline constexpr char Id[] = "id";           // orders the rows; never shown
inline constexpr char Category[] = "jmlb";   // the category of a keyword
inline constexpr char Title[] = "title";     // the keyword
inline constexpr char Content[] = "content"; // its interpretation
inline constexpr const char* Columns[] = {Id, Category, Title, Content};

// The table as the shipped dictionary holds it.
inline constexpr char CreateTable[] =
    "create table somra (id integer primary key, jmlb text not null, title text not null,"
    " content text not null);";
// The index that a lookup by keyword uses. Any table with a title column takes it.
inline constexpr char CreateIndexes[] = "create index somra_title on somra (title);";
inline constexpr char InsertRow[] = "insert into somra values (?, ?, ?, ?);";

// Every row, all columns, in ascending id order.
inline constexpr char CatalogueQuery[] = "select * from somra order by id;";
// Every column of the rows whose title equals the bound parameter :key.
inline constexpr char InterpretationQuery[] = "select * from somra where title = :key;";

// The markup of an interpretation, in exactly this case; nothing else is markup.
inline constexpr char LineBreak[] = "<BR>"; // shown as a line feed
inline constexpr char Space[] = "&nbsp;";   // shown as a space

} // namespace dreamschema
