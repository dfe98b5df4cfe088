/*
 * Pages reads whole pages from a Source through a small cache and finds rows in data pages by
 * their offset tables. The walkers built on it read usage maps, table definitions chained over
 * pages, and long values stored inline, in one row or in a chain of rows. Each count, offset and
 * pointer is tested against its page or stream before use, and damage throws EDatabaseError
 * through Damaged. Chains go through Follow, which stops any chain that returns to a pointer
 * already seen.
 */
#include "platform/jet/jetformat.h"

#include "platform/errors/errors.h"

#include <QSet>

namespace jet {

void Damaged(const QString& what) {
    throw EDatabaseError(QStringLiteral("the Jet database is damaged: %1").arg(what));
}

void NotRead(const QString& what) {
    throw EDatabaseError(
        QStringLiteral("the dictionary is %1; only Jet 4.0 databases are read").arg(what));
}

// count_ counts only the whole pages of the size at the start. Each slot's number starts at the
// largest quint32, which never matches because At rejects any page at or above Count first.
Pages::Pages(Source& source)
    : source_(source)
    , count_(source.Size() / PageSize) {
    for (quint32& number : keptNumber_)
        number = std::numeric_limits<quint32>::max();
}

QByteArray Pages::At(quint32 page) const {
    if (page >= Count())
        Damaged(QStringLiteral("page %1 lies beyond the end of the file").arg(page));
    for (int i = 0; i < Kept; ++i)
        if (keptNumber_[i] == page)
            return kept_[i];
    QByteArray bytes(PageSize, Qt::Uninitialized);
    const qint64 read = source_.Read(qint64(page) * PageSize, bytes.data(), PageSize);
    if (read < 0)
        throw EDatabaseError(QStringLiteral("the Jet database cannot be read at page %1").arg(page));
    if (read != PageSize) // the file was cut short while it was read
        Damaged(QStringLiteral("page %1 lies beyond the end of the file").arg(page));
    // Slots are replaced in turn, oldest first, and a hit does not refresh a slot: after nine
    // different pages, the first one is read from the source again.
    keptNumber_[next_] = page;
    kept_[next_] = bytes;
    next_ = (next_ + 1) % Kept;
    return bytes;
}

Pages::Row Pages::RowAt(quint32 number, int index, Invalid invalid) const {
    return RowAt(At(number), number, index, invalid);
}

// Row i's offset word is at 14 + 2i: its low 13 bits give the start and its top bits the deleted
// and overflow flags. Each row ends where the row before it starts, and row 0 ends at PageSize;
// row 1 takes its start from 16 and its end from 14.
Pages::Row Pages::RowAt(const QByteArray& bytes, quint32 number, int index, Invalid invalid) const {
    const uchar* page = Data(bytes);
    Row row{bytes, -1, -1, 0};
    const int rows = int(U16(page + RowCount));
    if (page[0] == DataPage && index < rows && RowCount + 2 + 2 * rows <= PageSize) {
        const int word = int(U16(page + RowCount + 2 + 2 * index));
        const int start = word & OffsetMask;
        const int end = index == 0 ? PageSize : int(U16(page + RowCount + 2 * index)) & OffsetMask;
        row.flags = word & (DeletedRow | OverflowRow);
        // A start inside the offset table or past the end leaves the row invalid, though its flags
        // are kept; start equal to end is an empty, valid row.
        if (start >= RowCount + 2 + 2 * rows && start <= end && end <= PageSize) {
            row.start = start;
            row.end = end;
        }
    }
    if (row.start < 0 && invalid == Invalid::Fail)
        Damaged(page[0] != DataPage
                    ? QStringLiteral("page %1 holds no rows").arg(number)
                    : QStringLiteral("a row of page %1 lies outside it").arg(number));
    return row;
}

namespace {

// Follows pointers from `first` until one is 0, `step` giving the next of each. A pointer
// met twice means the chain runs in a circle, which would be followed for ever.
template <typename Step> void Follow(quint32 first, const QString& circle, Step step) {
    QSet<quint32> seen;
    for (quint32 next = first; next != 0; next = step(next)) {
        if (seen.contains(next))
            Damaged(circle);
        seen.insert(next);
    }
}

// The pieces of a long value chained from `first`, walked to the end (pages in a circle
// are damage); their bytes are kept up to `keep`.
QByteArray Chain(const Pages& pages, quint32 first, qsizetype keep) {
    // Each piece begins with the 4-byte pointer to the next piece and holds data after it. Copying
    // stops once keep bytes are gathered, but the walk goes on to the chain's end so that all of
    // it is checked; with keep 0 nothing is copied.
    QByteArray bytes;
    Follow(first, QStringLiteral("a long value's pages run in a circle"), [&](quint32 pointer) {
        const Pages::Row piece = pages.Pointed(pointer);
        if (piece.Size() < 4)
            Damaged(QStringLiteral("a long value's piece is too short"));
        if (bytes.size() < keep)
            bytes.append(reinterpret_cast<const char*>(piece.Bytes()) + 4, piece.Size() - 4);
        return U32(piece.Bytes());
    });
    return bytes.left(keep);
}

// A long value's head: its length, and whether it is inline or in a single row.
constexpr quint32 LengthMask = 0x3FFFFFFF, Inline = 0x80000000, SingleRow = 0x40000000;

} // namespace

// In kind 0, bit i of the bitmap names page first + i, so first 100 and a bitmap byte 05 give
// pages 100 and 102. In kind 1, entry i names a map page whose bits from byte 4 cover pages from i
// * 32736 on, and zero entries are passed over. Every page named must lie inside the file.
std::vector<quint32> UsagePages(const Pages& pages, quint32 pointer) {
    const Pages::Row row = pages.Pointed(pointer);
    const uchar* map = row.Bytes();
    const int size = row.Size();
    if (size < 5)
        Damaged(QStringLiteral("a usage map is too short"));
    std::vector<quint32> owned;
    auto take = [&](const uchar* bits, int bytes, quint64 first) {
        for (int i = 0; i < bytes * 8; ++i)
            if (bits[i / 8] & (1 << (i % 8))) {
                if (first + quint64(i) >= pages.Count())
                    Damaged(QStringLiteral("a usage map names a page beyond the end of the file"));
                owned.push_back(quint32(first + quint64(i)));
            }
    };
    if (map[0] == 0x00) { // inline: a first page, then a bitmap
        take(map + 5, size - 5, U32(map + 1));
    } else if (map[0] == 0x01) { // reference: pages of bitmaps
        const quint64 perPage = quint64(PageSize - 4) * 8;
        for (int i = 0; 1 + 4 * i + 4 <= size; ++i) {
            const quint32 number = U32(map + 1 + 4 * i);
            if (number == 0)
                continue;
            const QByteArray bitmap = pages.At(number);
            if (Data(bitmap)[0] != UsageMapPage)
                Damaged(QStringLiteral("a usage map names page %1, which is no map").arg(number));
            take(Data(bitmap) + 4, PageSize - 4, quint64(i) * perPage);
        }
    } else {
        Damaged(QStringLiteral("a usage map has an unknown kind"));
    }
    return owned;
}

Definition ReadDefinition(const Pages& pages, quint32 first) {
    // The definition runs on from page to page: bytes 8 to the end of each. The stream
    // starts with 8 bytes of its own, so that its offsets are those of the first page.
    if (first == 0) // the header page; also the end of a chain, which would leave no stream
        Damaged(QStringLiteral("page 0 holds no table definition"));
    QByteArray stream(8, '\0');
    Follow(first, QStringLiteral("a table definition runs in a circle"), [&](quint32 number) {
        const QByteArray bytes = pages.At(number);
        const uchar* page = Data(bytes);
        if (page[0] != DefinitionPage)
            Damaged(QStringLiteral("page %1 holds no table definition").arg(number));
        stream.append(bytes.constData() + 8, PageSize - 8);
        return U32(page + 4);
    });
    const uchar* d = Data(stream);
    const qsizetype end = stream.size();
    Definition definition;
    const int columns = int(U16(d + 45));
    const quint32 indexes = U32(d + 51);
    if (columns < 1 || columns > MaxColumns || indexes > MaxIndexes)
        Damaged(QStringLiteral("a table definition gives %1 columns and %2 indexes")
                    .arg(columns)
                    .arg(indexes));
    definition.variableColumns = int(U16(d + 43));
    definition.usageMap = U32(d + 55);
    definition.rows = U32(d + 16);
    UsagePages(pages, definition.usageMap);
    pages.Pointed(U32(d + 59)); // the free space map, which must be there too
    // Column blocks follow 12 bytes per index and take 25 bytes each: with 2 indexes and 3 columns
    // they fill 87 to 162, and the names start at 162.
    qsizetype at = 63 + qsizetype(indexes) * 12;
    if (at + qsizetype(columns) * 25 > end)
        Damaged(QStringLiteral("a table definition is cut short"));
    for (int i = 0; i < columns; ++i, at += 25) {
        const uchar* block = d + at;
        Column c;
        c.type = block[0];
        c.number = block[5];
        c.variable = int(U16(block + 7));
        c.fixed = block[15] & 0x01;
        c.fixedOffset = int(U16(block + 21));
        c.size = int(U16(block + 23));
        definition.columns.push_back(c);
    }
    // Names follow the blocks in the same order, each a 2-byte byte length and then UTF-16LE; the
    // length must be even and at most 128 bytes, which is 64 characters.
    for (Column& c : definition.columns) {
        if (at + 2 > end)
            Damaged(QStringLiteral("a table definition is cut short"));
        const int size = int(U16(d + at));
        at += 2;
        if (size % 2 != 0 || size > 128 || at + size > end)
            Damaged(QStringLiteral("a column name does not fit its table definition"));
        c.name.resize(size / 2);
        for (int i = 0; i < size / 2; ++i)
            c.name[i] = QChar(char16_t(U16(d + at + 2 * i)));
        at += size;
    }
    return definition;
}

// The first word holds the length in its low 30 bits, the inline flag in the top bit and the
// single-row flag below it; the pointer at byte 4 names the row or the chain. Word 0x80000006
// means 6 inline bytes at head + 12, which need a size of at least 18. The head is read without a
// size test.
QByteArray MemoBytes(const Pages& pages, const uchar* head, int size, qsizetype keep) {
    const quint32 word = U32(head);
    const qsizetype total = qMin<qsizetype>(word & LengthMask, keep);
    if (word & Inline) {
        if (12 + qsizetype(word & LengthMask) > size)
            Damaged(QStringLiteral("a long value is cut short"));
        return QByteArray(reinterpret_cast<const char*>(head) + 12, total);
    }
    if (word & SingleRow) {
        const Pages::Row row = pages.Pointed(U32(head + 4));
        return QByteArray(reinterpret_cast<const char*>(row.Bytes()),
                          qMin<qsizetype>(total, row.Size()));
    }
    return Chain(pages, U32(head + 4), total);
}

// Unlike MemoBytes, the inline case ignores the length word and takes all size - 12 bytes, and no
// limit caps what is copied.
QByteArray OleBytes(const Pages& pages, const uchar* head, int size) {
    const quint32 word = U32(head);
    if (word & Inline)
        return QByteArray(reinterpret_cast<const char*>(head) + 12, size - 12);
    if (word & SingleRow) {
        const Pages::Row row = pages.Pointed(U32(head + 4));
        return QByteArray(reinterpret_cast<const char*>(row.Bytes()), row.Size());
    }
    return Chain(pages, U32(head + 4), std::numeric_limits<qsizetype>::max());
}

} // namespace jet
