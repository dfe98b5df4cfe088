#include "dreamdb.h"

#include "platform/data/dataset.h"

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

} // namespace dreamdb
