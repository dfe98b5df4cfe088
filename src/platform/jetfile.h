// Reading one table of a Jet 4.0 database file (the format of Access 2000 to 2003) through
// mdbtools' libmdb. Before libmdb sees a file, the structures it walks (the catalogue and the
// table's definition, usage maps, data pages, rows and long-value chains) are checked here,
// so that a damaged file gives a clear error rather than a crash or a hang. Text is decoded
// here as UTF-16 (plain or in the compressed Unicode form), memo values are followed through
// their long-value pages, and nothing is cut at a buffer size.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace jet {

// True when `head`, the first bytes of a file, names a Jet or ACE database engine.
bool HasSignature(const QByteArray& head);

struct Table {
    QStringList columns;      // the columns found, spelt as in the file, in the order asked
    QList<QVariantList> rows; // a value per found column: null, qint64 or QString
};

// The rows of `table` in file order with the `columns` asked for, names compared without
// regard to case; columns the table lacks are left out. Empty when the file has no such
// table. Throws EDatabaseError for a file that is not Jet 4.0, is encrypted or is damaged.
std::optional<Table> ReadTable(const QByteArray& file, const QString& table,
                               const QStringList& columns);

} // namespace jet
