// One table of a Jet 4.0 file brought into an in-memory SQLite database, so that the same
// SQL gives over it the same results as over an SQLite dictionary.
#pragma once

#include "platform/jet/jetfile.h"

#include <QString>
#include <QStringList>

struct sqlite3;

namespace jet {

// What to bring over from a Jet file, and how to index it.
struct Import {
    QString table;       // the table, found without regard to case
    QStringList columns; // its columns, found without regard to case; missing ones are left out
    QString orderedBy;   // the column the table is read in order of, when it has one
    QString indexes;     // SQL creating further indexes, as on the dictionary's own file
};

// A new in-memory SQLite database holding `import.table` of the Jet file `file`: a table of
// that name with the columns found (untyped, in the order asked) and every row in file
// order, or no table when the file has none. An index on `orderedBy` lists rows that share
// a value in file order. Throws EDatabaseError for a file the Jet reader refuses and for a
// failure of the engine. The caller closes the database.
sqlite3* ImportTable(Source& file, const Import& import);

} // namespace jet
