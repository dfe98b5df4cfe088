// Fuzz target: a dictionary file with arbitrary contents is opened the way the window opens
// it, its catalogue is read row by row, and a few of its keywords are looked up. Failures
// must arrive as EError; anything else (a crash, a hang, a sanitizer report) is a finding.
#include "dreamdb.h"
#include "platform/data/dataset.h"
#include "platform/errors/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

QString Folder() {
    // One folder per process, in memory where the system offers it; removed at exit.
    static const QTemporaryDir folder((QDir(QStringLiteral("/dev/shm")).exists()
                                           ? QStringLiteral("/dev/shm")
                                           : QDir::tempPath()) +
                                      QStringLiteral("/somnarel-fuzz-XXXXXX"));
    static const bool made = QDir(folder.path()).mkpath(QStringLiteral("data"));
    return made ? folder.path() + u'/' : QString();
}

void ReadDictionary() {
    DbConnection connection;
    DbQuery query(&connection);
    dreamdb::Connect(connection, Folder());
    QStringList keys{QString()};
    try {
        dreamdb::OpenCatalogue(query);
        for (int row = 0; !query.Eof(); ++row, query.Next()) {
            query.FieldAsString(QString::fromLatin1(dreamdb::CategoryField));
            const QString title = query.FieldAsString(QString::fromLatin1(dreamdb::TitleField));
            if (row < 4)
                keys << title;
        }
    } catch (const EError&) {
    }
    for (const QString& key : keys) {
        try {
            dreamdb::OpenInterpretation(query, key);
            dreamdb::MarkupToText(query.FieldAsString(QString::fromLatin1(dreamdb::ContentField)));
        } catch (const EError&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "dreamdb_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    QFile file(dreamdb::DatabasePath(Folder()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    ReadDictionary();
    return 0;
}
