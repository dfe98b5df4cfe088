#include "dreamdb.h"

#include "platform/data/dataset.h"
#include "platform/errors/errors.h"

#include <QDir>

namespace dreamdb {

QStringList Columns() {
    QStringList names;
    for (const char* name : dreamschema::Columns)
        names << QString::fromLatin1(name);
    return names;
}

QString ExeFolder(const QString& exePath) {
    return exePath.left(exePath.lastIndexOf(QDir::separator()) + 1);
}

QString DatabasePath(const QString& exeFolder) {
    const QChar separator = QDir::separator();
    return exeFolder + u'.' + separator + QStringLiteral("data") + separator +
           QStringLiteral("somra.dat");
}

QString ConnectionString(const QString& exeFolder) {
    // A folder whose name would end the value early is quoted, so that the connection
    // string always names the dictionary beside the executable and nothing else.
    QString folder = exeFolder;
    if (folder.contains(u';') || folder.startsWith(u'"') || folder.startsWith(u'\'') ||
        folder.startsWith(u' '))
        folder = u'"' + DatabasePath(folder).replace(u'"', QStringLiteral("\"\"")) + u'"';
    else
        folder = DatabasePath(folder);
    return QStringLiteral("provider=microsoft.jet.oledb.4.0;password='';user id=admin;"
                          "data source=") +
           folder + QStringLiteral(";persist security info=true;jet oledb:database password=");
}

void Connect(DbConnection& connection, const QString& exeFolder) {
    connection.SetConnectionString(ConnectionString(exeFolder), DatabasePath(exeFolder));
}

QString TrimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QString MarkupToText(QString content) {
    content.replace(QLatin1String(dreamschema::LineBreak), QStringLiteral("\n"));
    content.replace(QLatin1String(dreamschema::Space), QStringLiteral(" "));
    return content;
}

namespace {

// A dictionary in a Jet 4.0 file is read through its dream table's columns, in id order,
// indexed as a dictionary file is.
void NameTheTable(DbQuery& query) {
    query.Connection()->SetJetTable({QString::fromLatin1(dreamschema::Table), Columns(),
                                     QString::fromLatin1(dreamschema::Id),
                                     QString::fromLatin1(dreamschema::CreateIndexes)});
}

} // namespace

void OpenCatalogue(DbQuery& query) {
    NameTheTable(query);
    query.SetSql(QString::fromLatin1(CatalogueSql));
    // The tree needs every row's category and keyword.
    query.Open({QString::fromLatin1(CategoryField), QString::fromLatin1(TitleField)});
    query.First();
}

void OpenInterpretation(DbQuery& query, const QString& key) {
    NameTheTable(query);
    query.SetSql(QString::fromLatin1(InterpretationSql));
    query.SetParameter(QStringLiteral("key"), TrimBlanks(key));
    // The pane shows the first matching row's interpretation.
    query.Open({QString::fromLatin1(ContentField)}, 1);
}

QStringList FindInInterpretations(DbQuery& query, const QString& text, qint64& after, int rows) {
    // The keyword of a row that does not match reads as null, so that the rows can be
    // counted; they are read by row number, which the next step goes on from. A view has
    // null row numbers, a table without them none: those are read whole at once.
    const QString found =
        QStringLiteral("case when instr(%1, :text) > 0 then %2 end as found")
            .arg(QString::fromLatin1(ContentField), QString::fromLatin1(TitleField));
    const QString table = QString::fromLatin1(TableName);
    auto open = [&](const QString& sql) {
        NameTheTable(query);
        query.SetSql(sql);
        query.SetParameter(QStringLiteral("text"), text);
        query.SetParameter(QStringLiteral("after"), QString::number(after));
        query.Open();
    };
    bool numbered = true;
    try {
        open(QStringLiteral("select rowid as place, %1 from %2 %3 order by rowid limit %4;")
                 .arg(found, table,
                      after > 0 ? QStringLiteral("where rowid > cast(:after as integer)")
                                : QString())
                 .arg(rows));
        numbered = query.Eof() || !query.FieldAsString(QStringLiteral("place")).isEmpty();
    } catch (const EDatabaseError&) {
        if (after > 0)
            throw;
        numbered = false;
    }
    if (!numbered)
        open(QStringLiteral("select %1 from %2;").arg(found, table));
    QStringList keywords;
    qsizetype read = 0;
    for (query.First(); !query.Eof(); query.Next(), ++read) {
        const QString keyword = query.FieldAsString(QStringLiteral("found"));
        if (!keyword.isEmpty())
            keywords << keyword;
        if (numbered)
            after = query.FieldAsString(QStringLiteral("place")).toLongLong();
    }
    if (!numbered || read < rows)
        after = -1;
    return keywords;
}

} // namespace dreamdb
