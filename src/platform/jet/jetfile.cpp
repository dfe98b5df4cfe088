/*
 * Reads one table of a Jet database through a Source and hands its rows over as Qt values.
 * ReadRows refuses foreign formats from the first page and wraps the source in Pages. It then
 * finds the table's definition page through the catalogue's rows, reads that definition and
 * reports which of the asked columns exist. Each checked row's decoded values then go to the sink
 * in file order. Every database error, and every finished read, is followed by a test of whether
 * the file changed meanwhile, which then becomes the error thrown.
 */
#include "platform/jet/jetfile.h"

#include "platform/errors/errors.h"
#include "platform/jet/jetformat.h"

#include <QFileDevice>

#include <algorithm>
#include <cstring>
#include <vector>

namespace jet {

namespace {

// Text as the engine stores it: UTF-16LE, or after FF FE the compressed form, where a 00
// byte switches between one byte a character and two.
QString DecodeText(const uchar* p, qsizetype size) {
    // Each character takes at least one byte in either form, so size characters always suffice;
    // truncate then cuts the string to the n written.
    QString text(size, Qt::Uninitialized); // never more characters than bytes
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    qsizetype n = 0;
    // Compressed form, starting in one-byte mode: the bytes FF FE 41 00 42 00 give two characters,
    // 0x41 in one-byte mode, then after the 00 the pair 42 00 read as 0x0042.
    if (size >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        bool single = true;
        for (qsizetype i = 2; i < size;) {
            if (p[i] == 0x00) {
                single = !single;
                ++i;
            } else if (single) {
                out[n++] = char16_t(p[i++]);
            } else if (i + 1 < size) {
                out[n++] = char16_t(U16(p + i));
                i += 2;
            } else {
                break;
            }
        }
    } else {
        // Plain UTF-16LE gives size / 2 characters, so an odd last byte is ignored.
        for (; n < size / 2; ++n)
            out[n] = char16_t(U16(p + 2 * n));
    }
    text.truncate(n);
    return text;
}

// Integers must have exactly their width and come back as qint64: Byte unsigned, Int and Long
// sign-extended, BigInt from two little-endian words. Any type not listed throws EDatabaseError
// without calling it damage.
QVariant Decode(const Pages& pages, const Column& column, const uchar* p, int size) {
    auto expect = [&](int bytes) {
        if (size != bytes)
            Damaged(QStringLiteral("column %1 has a value of the wrong size").arg(column.name));
    };
    switch (column.type) {
    case Byte:
        expect(1);
        return qint64(p[0]);
    case Int:
        expect(2);
        return qint64(qint16(U16(p)));
    case Long:
        expect(4);
        return qint64(qint32(U32(p)));
    case BigInt:
        expect(8);
        return qint64(quint64(U32(p)) | quint64(U32(p + 4)) << 32);
    case Text:
        return DecodeText(p, size);
    case Memo: {
        // MemoBytes reads the length word and page pointer from the head's first 8 bytes, so a
        // shorter value is damage here.
        if (size < 12)
            Damaged(QStringLiteral("column %1 has a value of the wrong size").arg(column.name));
        const QByteArray bytes = MemoBytes(pages, p, size);
        return DecodeText(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
    }
    default:
        throw EDatabaseError(
            QStringLiteral("column %1 of the Jet database has a type that is not read")
                .arg(column.name));
    }
}

// A table's entry in the catalogue: the page of its definition.
constexpr int TableObject = 1;
// The low 24 bits of a catalogue Id give the definition's page; the top byte is dropped.
constexpr quint32 PageOfId = 0x00FFFFFF;

// The page of the definition of the table named `name`, without regard to case: the first
// such entry of the catalogue, whose every row is checked on the way.
std::optional<quint32> FindTable(const Pages& pages, const QString& name) {
    const Definition catalogue = ReadCatalogueDefinition(pages);
    // The match is dereferenced without a test for the end, so each name looked up must be one of
    // the columns ReadCatalogueDefinition has checked to be there.
    auto column = [&](const char* wanted) {
        return *std::find_if(catalogue.columns.begin(), catalogue.columns.end(),
                             [&](const Column& c) {
                                 return c.name.compare(QLatin1String(wanted),
                                                       Qt::CaseInsensitive) == 0;
                             });
    };
    const Column id = column("Id"), objectName = column("Name"), type = column("Type");
    std::optional<quint32> found;
    // Every catalogue row is visited and checked even after the table is found; the early return
    // only skips decoding, and the first match wins.
    ForEachRow(pages, CataloguePage, catalogue, true, [&](const CheckedRow& row) {
        if (found || !row.Present(id) || !row.Present(objectName) || !row.Present(type))
            return;
        const QByteArrayView kind = row.Value(type), text = row.Value(objectName);
        if (kind.size() != 2 || row.Value(id).size() != 4)
            return;
        // Only the low 7 bits of Type are compared: 0x8001 & 0x7F is 1, a table.
        if ((U16(reinterpret_cast<const uchar*>(kind.data())) & 0x7F) != TableObject)
            return;
        if (DecodeText(reinterpret_cast<const uchar*>(text.data()), text.size())
                .compare(name, Qt::CaseInsensitive) == 0)
            found = U32(reinterpret_cast<const uchar*>(row.Value(id).data())) & PageOfId;
    });
    return found;
}

// The columns of `definition` named in `names`, in that order, by column number where
// two share a name.
std::vector<const Column*> FindColumns(const Definition& definition, const QStringList& names) {
    // Sorting stably by column number makes a name shared by two columns resolve to the lower
    // number; a name not found adds nothing, and a name asked twice adds its column twice.
    std::vector<const Column*> ordered;
    for (const Column& c : definition.columns)
        ordered.push_back(&c);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Column* a, const Column* b) { return a->number < b->number; });
    std::vector<const Column*> found;
    for (const QString& name : names)
        for (const Column* c : ordered)
            if (c->name.compare(name, Qt::CaseInsensitive) == 0) {
                found.push_back(c);
                break;
            }
    return found;
}

QVariantList RowValues(const Pages& pages, const CheckedRow& row,
                       const std::vector<const Column*>& columns) {
    QVariantList values;
    values.reserve(qsizetype(columns.size()));
    for (const Column* c : columns) {
        const QByteArrayView value = row.Value(*c);
        // A clear bit in the null mask gives a null whatever bytes are stored.
        if (!row.Present(*c)) {
            values << QVariant();
        } else if (value.isEmpty()) { // an empty value, which is not a null
            const bool text = c->type == Text || c->type == Memo;
            values << (text ? QVariant(QString()) : QVariant());
        } else {
            values << Decode(pages, *c, reinterpret_cast<const uchar*>(value.data()),
                             int(value.size()));
        }
    }
    return values;
}

} // namespace

bool HasSignature(QByteArrayView head) {
    return IsNamed(head, "Standard Jet DB") || IsNamed(head, "Standard ACE DB");
}

// A read past the end, or at a negative offset, gives 0 rather than an error; with 10 bytes,
// offset 8 and size 4 copy 2.
qint64 BytesSource::Read(qint64 offset, char* into, qint64 size) {
    if (offset < 0 || offset >= bytes_.size())
        return 0;
    const qint64 n = qMin(size, bytes_.size() - offset);
    std::memcpy(into, bytes_.data() + offset, std::size_t(n));
    return n;
}

DeviceSource::DeviceSource(QFileDevice& device)
    : device_(device)
    , size_(device.size())
    , changed_(device.fileTime(QFileDevice::FileModificationTime)) {}

bool DeviceSource::Changed() const {
    return device_.size() != size_ ||
           device_.fileTime(QFileDevice::FileModificationTime) != changed_;
}

// A failed seek at or past the end counts as the end of the file, anywhere else as an error. The
// loop repeats because read may return fewer bytes than asked, and it stops on 0 at the end.
qint64 DeviceSource::Read(qint64 offset, char* into, qint64 size) {
    if (!device_.seek(offset))
        return device_.size() <= offset ? 0 : -1;
    qint64 total = 0;
    while (total < size) {
        const qint64 n = device_.read(into + total, size - total);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        total += n;
    }
    return total;
}

namespace {

bool ReadFile(Source& file, const QString& table, const QStringList& columns,
              const RowSink& sink) {
    QByteArray head(PageSize, Qt::Uninitialized);
    const qint64 read = file.Read(0, head.data(), PageSize);
    head.resize(qMax<qint64>(read, 0));
    RefuseForeignFormats(head, file.Size());
    const Pages pages(file);
    const std::optional<quint32> owner = FindTable(pages, table);
    if (!owner)
        return false;
    const Definition definition = ReadDefinition(pages, *owner);
    const std::vector<const Column*> wanted = FindColumns(definition, columns);
    QStringList found;
    for (const Column* c : wanted)
        found << c->name;
    // The count given is the one the definition records, sent before any row is read, so it need
    // not match the rows handed over.
    sink.columns(found, qint64(definition.rows));
    ForEachRow(pages, *owner, definition, false,
               [&](const CheckedRow& row) { sink.row(RowValues(pages, row, wanted)); });
    return true;
}

[[noreturn]] void ChangedWhileRead() {
    throw EDatabaseError(QStringLiteral("the Jet database changed while it was read"));
}

} // namespace

bool ReadRows(Source& file, const QString& table, const QStringList& columns,
              const RowSink& sink) {
    bool found = false;
    try {
        found = ReadFile(file, table, columns, sink);
    } catch (const EDatabaseError&) {
        if (file.Changed()) // the damage may be the change's
            ChangedWhileRead();
        throw;
    }
    // A read that finished is still refused when the file changed meanwhile, even though every row
    // has already reached the sink.
    if (file.Changed())
        ChangedWhileRead();
    return found;
}

std::optional<Table> ReadTable(Source& file, const QString& table, const QStringList& columns) {
    Table result;
    const RowSink sink{[&](const QStringList& found, qint64) { result.columns = found; },
                       [&](const QVariantList& row) { result.rows << row; }};
    if (!ReadRows(file, table, columns, sink))
        return std::nullopt;
    return result;
}

std::optional<Table> ReadTable(QByteArrayView file, const QString& table,
                               const QStringList& columns) {
    BytesSource source(file);
    return ReadTable(source, table, columns);
}

} // namespace jet
