// Jet files that are not plain Jet 4.0, or are damaged in the structures libmdb walks, are
// refused with a clear message instead of crashing or hanging.
#include "jettest.h"
#include "testsupport.h"

#include <QTest>

using namespace jettest;
using namespace jetwriter::layout;

class TestJetRefuse : public QObject {
    Q_OBJECT

private slots:
    void refused_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");
        QList<QStringList> rows{{"1", "类", "词", QStringLiteral("链").repeated(5000)}};
        for (int i = 2; i < 60; ++i)
            rows << QStringList{QString::number(i), "类", QStringLiteral("词%1").arg(i),
                                QString(200, u'y')};
        const QByteArray good = Bytes(Write(Dictionary(rows)));
        const QString only = QStringLiteral("; only Jet 4.0 databases are read");
        const QString damaged = QStringLiteral("the Jet database is damaged: ");

        QByteArray f = good;
        Patch(f, HeaderPage, Version, QByteArray(1, '\0'));
        QTest::newRow("Jet 3") << f << "the dictionary is a Jet 3 database (Access 97)" + only;
        f = good;
        Patch(f, HeaderPage, EngineName, "Standard ACE DB");
        Patch(f, HeaderPage, Version, QByteArray(1, '\x02'));
        QTest::newRow("Access 2007")
            << f << "the dictionary is an Access 2007 or later database" + only;
        f = good;
        f[DatabaseKey] = char(f[DatabaseKey] ^ 0x5A);
        QTest::newRow("encrypted") << f << "the dictionary is an encrypted Jet database" + only;
        QTest::newRow("truncated")
            << good.left(good.size() - 100) << damaged + "its size is not a whole number of pages";
        QTest::newRow("only a header")
            << good.left(PageSize) << damaged + "its size is not a whole number of pages";
        f = good; // the catalogue's usage map begins where it ends
        Patch(f, MapPage, RowOffsets + 2 * CatalogueUsage, Le16(PageSize));
        QTest::newRow("empty usage map in the catalogue")
            << f << damaged + "a usage map is too short";
        f = good; // the table's usage map begins where the row before it begins
        Patch(f, MapPage, RowOffsets + 2 * TableUsage,
              Le16(Word(f, MapPage, RowOffsets + 2 * CatalogueFree)));
        QTest::newRow("empty usage map in the table") << f << damaged + "a usage map is too short";
        f = good;
        Patch(f, TableDefinition, NextPage, Le32(TableDefinition));
        QTest::newRow("table definition in a circle")
            << f << damaged + "a table definition runs in a circle";
        f = good; // the table's catalogue entry names page 0, the header, as its definition
        Patch(f, CatalogueRows, RowStart(f, CatalogueRows, 1) + 2, Le32(0));
        QTest::newRow("table definition at page 0")
            << f << damaged + "page 0 holds no table definition";
        f = good;
        Patch(f, CatalogueDefinition, ColumnCount, Le16(0));
        QTest::newRow("catalogue without columns")
            << f << damaged + "a table definition gives 0 columns and 0 indexes";
        f = good; // the catalogue's third column, Name, made a long integer
        Patch(f, CatalogueDefinition, ColumnBlocks + 2 * ColumnBlockSize + ColumnType,
              QByteArray(1, char(LongType)));
        QTest::newRow("catalogue without names")
            << f << damaged + "its catalogue lacks the column Name";
        f = good;
        Patch(f, TableDefinition, UsageMap, Le32(900 << 8));
        QTest::newRow("usage map beyond the end")
            << f << damaged + "page 900 lies beyond the end of the file";
        f = good; // the table's usage map starts at a page far beyond the end
        Patch(f, MapPage, RowStart(f, MapPage, TableUsage) + MapFirstPage, Le32(100000));
        QTest::newRow("usage map naming missing pages")
            << f << damaged + "a usage map names a page beyond the end of the file";
        f = good; // the last piece of a chained long value names the first as its next
        {
            const QList<quint32> chain = LongValuePages(f);
            Patch(f, chain.last(), RowStart(f, chain.last(), 0), Le32(chain.first() << 8));
        }
        QTest::newRow("long value in a circle")
            << f << damaged + "a long value's pages run in a circle";
        f = good; // the first data row claims 60,000 columns
        {
            const quint32 page = TablePages(f).first();
            Patch(f, page, RowStart(f, page, 0), Le16(60000));
            QTest::newRow("row with too many columns")
                << f
                << damaged + QStringLiteral("row 0 of page %1 has a bad column count").arg(page);
        }
        f = good;
        f.replace(CatalogueDefinition * PageSize, PageSize, QByteArray(PageSize, '\xFF'));
        QTest::newRow("catalogue page overwritten")
            << f << damaged + "page 2 holds no table definition";
    }
    void refused() {
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        QCOMPARE(ErrorOf([&] { jet::ReadTable(file, QStringLiteral("somra"), All()); }), message);
    }

    // Properties that libmdb would walk for ever or beyond their end.
    void refusedProperties_data() {
        QTest::addColumn<QByteArray>("properties");
        const QByteArray good =
            Bytes(Properties({"Description"}, {{0x0A, 0, Utf16Bytes(u"词典")}}));
        // The one value record, after the block's 6-byte head: record length, 0, type, name
        // index, value length, value (4 bytes here).
        const qsizetype record = good.size() - 4 - 8;
        QByteArray p = good;
        p.replace(record, 2, Le16(0));
        QTest::newRow("a record of length 0") << p;
        p = good;
        p.replace(record + 6, 2, Le16(3));               // a value of 3 bytes...
        p.replace(record + 3, 1, QByteArray(1, '\x07')); // ...read as a double
        QTest::newRow("a double of 3 bytes") << p;
        p = good;
        p.replace(4, 4, Le32(5000)); // the names block runs past the end
        QTest::newRow("a block past the end") << p;
        p = good;
        p.replace(4 + 6, 2, Le16(400)); // a name runs past its block
        QTest::newRow("a name past its block") << p;
    }
    void refusedProperties() {
        QFETCH(QByteArray, properties);
        Table t = Dictionary({{"1", "类", "词", "解"}});
        t.properties = properties.toStdString();
        QCOMPARE(ErrorOf([&] { jet::ReadTable(Bytes(Write(t)), QStringLiteral("somra"), All()); }),
                 QStringLiteral(
                     "the Jet database is damaged: the properties of an object are cut short"));
    }
};

QTEST_GUILESS_MAIN(TestJetRefuse)
#include "tst_jetrefuse.moc"
