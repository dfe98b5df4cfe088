// Access to the dream dictionary: where its file lies beside the executable, the
// connection string that names it, the two queries over its table "somra", and the
// markup its interpretations carry.
#pragma once

#include "dreamschema.h"

#include <QString>
#include <QStringList>

class DbConnection;
class DbQuery;

namespace dreamdb {

// The two queries, the dream table and the columns the program reads (see dreamschema.h).
inline constexpr auto& CatalogueSql = dreamschema::CatalogueQuery;
inline constexpr auto& InterpretationSql = dreamschema::InterpretationQuery;
inline constexpr auto& TableName = dreamschema::Table;
inline constexpr auto& IdField = dreamschema::Id;
inline constexpr auto& CategoryField = dreamschema::Category;
inline constexpr auto& TitleField = dreamschema::Title;
inline constexpr auto& ContentField = dreamschema::Content;

// The dream table's columns, in their order.
QStringList Columns();

// The folder of an executable: everything up to and including the last folder separator
// of the platform ("\" on Windows, "/" elsewhere).
QString ExeFolder(const QString& exePath);
// The dictionary file inside an executable's folder: "./data/somra.dat" appended, with the
// platform's separators (".\data\somra.dat" on Windows).
QString DatabasePath(const QString& exeFolder);
// The connection string for the dictionary beside an executable in `exeFolder`.
QString ConnectionString(const QString& exeFolder);
// Gives `connection` the connection string and the file of the dictionary beside an
// executable in `exeFolder`.
void Connect(DbConnection& connection, const QString& exeFolder);

// `text` without the leading and trailing characters whose codes are 0 to 32.
QString TrimBlanks(const QString& text);
// An interpretation as it is shown: "<BR>" becomes a line feed, then "&nbsp;" a space.
QString MarkupToText(QString content);

// Replaces the query's text by the catalogue query and opens it on its first row, with
// the category and the keyword of every row read.
void OpenCatalogue(DbQuery& query);
// Replaces the query's text by the interpretation query for `key` (stripped of blanks)
// and opens it, with the interpretation of the first matching row read.
void OpenInterpretation(DbQuery& query, const QString& key);
// One step of a search of the interpretations for `text`: the keywords of the rows, among
// the next `rows` after `after` in the table's own order (0 to start), whose interpretation
// contains the text, in that order. Moves `after` past the rows read, to -1 after the last.
// A table without row numbers (a view) is searched whole in the first step.
QStringList FindInInterpretations(DbQuery& query, const QString& text, qint64& after, int rows);

} // namespace dreamdb
