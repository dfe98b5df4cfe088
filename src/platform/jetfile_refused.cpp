// The Jet reader's stand-in for builds without libmdb (the Windows build: libmdb needs GLib,
// which is not at hand there). A Jet or ACE file is still recognised by its signature, so
// that it is refused with a message saying what this build reads, rather than handed to
// SQLite, which would call it "not a database".
#include "platform/errors.h"
#include "platform/jetfile.h"

namespace jet {

bool HasSignature(const QByteArray& head) {
    return head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB";
}

std::optional<Table> ReadTable(const QByteArray&, const QString&, const QStringList&) {
    throw EDatabaseError(QStringLiteral(
        "the dictionary is a Jet database; this build reads SQLite dictionaries only"));
}

} // namespace jet
