// The Jet reader's stand-in for builds without libmdb (the Windows build: libmdb needs GLib,
// which is not at hand there). A Jet or ACE file is still recognised by its signature, so
// that it is refused with a message saying what this build reads, rather than handed to
// SQLite, which would call it "not a database".
#include "platform/errors/errors.h"
#include "platform/jet/jetfile.h"
#include "platform/jet/jetformat.h"

namespace jet {

bool HasSignature(QByteArrayView head) {
    return IsNamed(head, "Standard Jet DB") || IsNamed(head, "Standard ACE DB");
}

bool ReadRows(QByteArrayView, const QString&, const QStringList&, const RowSink&) {
    throw EDatabaseError(QStringLiteral(
        "the dictionary is a Jet database; this build reads SQLite dictionaries only"));
}

std::optional<Table> ReadTable(QByteArrayView file, const QString& table,
                               const QStringList& columns) {
    ReadRows(file, table, columns, {});
    return std::nullopt;
}

} // namespace jet
