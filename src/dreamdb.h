// Access to the dream dictionary: where its file lies beside the executable, the
// connection string that names it, the two queries over its table "somra", and the
// markup its interpretations carry.
#pragma once

#include <QString>

class DbQuery;

namespace dreamdb {

// Every row of the dream table, all columns, in ascending id order.
inline constexpr char CatalogueSql[] = "select * from somra order by id;";
// Every column of the rows whose title equals the bound parameter :key.
inline constexpr char InterpretationSql[] = "select * from somra where title = :key;";

// The dream table and the columns the program reads.
inline constexpr char TableName[] = "somra";
inline constexpr char IdField[] = "id";
inline constexpr char CategoryField[] = "jmlb";
inline constexpr char TitleField[] = "title";
inline constexpr char ContentField[] = "content";

// The folder of an executable: everything up to and including the last folder separator
// of the platform ("\" on Windows, "/" elsewhere).
QString ExeFolder(const QString& exePath);
// The dictionary file inside an executable's folder: "./data/somra.dat" appended, with the
// platform's separators (".\data\somra.dat" on Windows).
QString DatabasePath(const QString& exeFolder);
// The connection string for the dictionary beside an executable in `exeFolder`.
QString ConnectionString(const QString& exeFolder);

// `text` without the leading and trailing characters whose codes are 0 to 32.
QString TrimBlanks(const QString& text);
// An interpretation as it is shown: "<BR>" becomes a line feed, then "&nbsp;" a space.
QString MarkupToText(QString content);

// Replaces the query's text by the catalogue query and opens it on its first row.
void OpenCatalogue(DbQuery& query);
// Replaces the query's text by the interpretation query for `key` (stripped of blanks)
// and opens it.
void OpenInterpretation(DbQuery& query, const QString& key);

} // namespace dreamdb
