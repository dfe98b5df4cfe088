// The checks made before libmdb reads a Jet file. libmdb trusts what it reads: counts,
// offsets, lengths and page pointers. Each structure it will walk is checked here first.
#include "platform/jet/jetformat.h"

#include <utility>

namespace jet {

namespace {

// The header's 128 bytes from 0x18 are stored RC4-encrypted with a fixed key; the database
// key among them, at 0x3E, is 0 unless the pages themselves are encrypted.
constexpr int VersionAt = 0x14, ClearHeaderAt = 0x18, DatabaseKeyAt = 0x3E;

quint32 DatabaseKey(QByteArrayView file) {
    uchar s[256];
    const uchar key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    for (int i = 0; i < 256; ++i)
        s[i] = uchar(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % 4]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    quint32 databaseKey = 0;
    const int skip = DatabaseKeyAt - ClearHeaderAt;
    for (int n = 0, i = 0, j = 0; n < skip + 4; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        if (n >= skip)
            databaseKey |= quint32(quint8(file[ClearHeaderAt + n]) ^ s[(s[i] + s[j]) & 0xFF])
                           << (8 * (n - skip));
    }
    return databaseKey;
}

// libmdb reads the catalogue's Id, Name, Type, Flags and LvProp into buffers of its own,
// which hold what the engine writes there (an object name has at most 64 characters).
constexpr int NameLimit = 128;

// The bytes a property value of `type` is read from, whatever size it gives.
int PropertyBytes(int type) {
    switch (type) {
    case 0x01:
    case Byte:
        return 1;
    case Int:
        return 2;
    case Long:
    case 0x06:
        return 4;
    case 0x05:
    case 0x07:
    case 0x08:
        return 8;
    case 0x0F:
        return 16;
    case 0x10:
        return 17;
    default:
        return 0;
    }
}

// An object's properties (the catalogue's LvProp): "KKD" or "MR2", then blocks of a
// length and a type: a list of names (0x80), or values for the object, a column or an
// index, each value naming one of the names. libmdb walks these blocks trusting every
// length in them, so each is checked to stay inside its block and to move on.
void CheckProperties(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    auto bad = [] { Damaged(QStringLiteral("the properties of an object are cut short")); };
    if (size < 4 ||
        (bytes.left(4) != QByteArray("KKD", 4) && bytes.left(4) != QByteArray("MR2", 4)))
        return; // libmdb reads no other kind
    int names = -1;
    for (qsizetype at = 4; at < size;) {
        if (at + 6 > size)
            bad();
        const qsizetype length = U32(p + at);
        if (length < 6 || length > size - at)
            bad();
        const uchar* block = p + at + 6;
        const qsizetype n = length - 6;
        const quint32 type = U16(p + at + 4);
        if (type == 0x80) {
            names = 0;
            for (qsizetype i = 0; i < n; ++names) {
                if (i + 2 > n || i + 2 + U16(block + i) > n)
                    bad();
                i += 2 + U16(block + i);
            }
        } else if (type <= 2 && names >= 0) {
            if (n < 6 || 6 + qsizetype(U16(block + 4)) > n)
                bad();
            for (qsizetype i = 6 + U16(block + 4); i < n;) {
                if (i + 8 > n)
                    bad();
                const qsizetype record = U16(block + i), value = U16(block + i + 6);
                if (int(U16(block + i + 4)) >= names || i + 8 + value > n)
                    break; // where libmdb stops reading the block
                if (record < 8 + value || value < PropertyBytes(block[i + 3]))
                    bad();
                i += record;
            }
        }
        at += length;
    }
}

// The variable-length column offsets of a row of `size` bytes at `r`, whose null mask
// takes `mask` bytes: checked to lie in the row's data and to run forward.
std::vector<int> VariableOffsets(const uchar* r, int size, int mask, int& trailer,
                                 const QString& where) {
    if (2 + mask + 2 > size)
        Damaged(where + QStringLiteral(" is too short"));
    const int variable = int(U16(r + size - mask - 2));
    trailer = mask + 2 + 2 * (variable + 1);
    if (2 + trailer > size)
        Damaged(where + QStringLiteral(" has too many variable columns"));
    std::vector<int> offsets;
    for (int i = 0; i <= variable; ++i) {
        const int offset = int(U16(r + size - mask - 4 - 2 * i));
        if (offset < 2 || offset > size - trailer || (!offsets.empty() && offset < offsets.back()))
            Damaged(where + QStringLiteral(" has a bad column offset"));
        offsets.push_back(offset);
    }
    return offsets;
}

// One row as libmdb will read it: its columns inside it, its long values' chains, and,
// for the catalogue, names that fit libmdb's buffers and properties it can walk.
void CheckRow(const Pages& pages, const uchar* r, int size, const Definition& definition,
              bool catalogue, const QString& where) {
    if (size < 3)
        Damaged(where + QStringLiteral(" is too short"));
    const int cells = int(U16(r));
    const int mask = (cells + 7) / 8;
    if (cells < 1 || 2 + mask > size)
        Damaged(where + QStringLiteral(" has a bad column count"));
    int trailer = mask;
    const std::vector<int> offsets = definition.variableColumns > 0
                                         ? VariableOffsets(r, size, mask, trailer, where)
                                         : std::vector<int>();
    const int dataEnd = offsets.empty() ? size - trailer : offsets.front();
    for (const Column& c : definition.columns) {
        if (c.number / 8 >= mask)
            Damaged(where + QStringLiteral(" lacks column %1").arg(c.name));
        const bool present = r[size - mask + c.number / 8] & (1 << (c.number % 8));
        if (c.fixed) {
            if (2 + c.fixedOffset + c.size > dataEnd)
                Damaged(where + QStringLiteral(" cuts column %1 short").arg(c.name));
            continue;
        }
        if (c.variable + 1 >= int(offsets.size())) {
            if (present)
                Damaged(where + QStringLiteral(" lacks column %1").arg(c.name));
            continue;
        }
        const int start = offsets[std::size_t(c.variable)];
        const int length = offsets[std::size_t(c.variable) + 1] - start;
        if (present && c.type == Text && catalogue && length > NameLimit)
            Damaged(where + QStringLiteral(" has too long a %1").arg(c.name));
        if (!present || (c.type != Memo && c.type != Ole) || length == 0)
            continue;
        if (length < 12)
            Damaged(where + QStringLiteral(" cuts column %1 short").arg(c.name));
        MemoBytes(pages, r + start, length, 0); // checked, not copied
        if (catalogue && c.type == Ole)
            CheckProperties(OleBytes(pages, r + start, length));
    }
}

void CheckRowsOf(const Pages& pages, quint32 owner, const Definition& definition, bool catalogue) {
    for (quint32 number : UsagePages(pages, definition.usageMap)) {
        const uchar* page = pages.At(number);
        if (page[0] != DataPage || U32(page + 4) != owner)
            continue; // libmdb passes over such pages too
        const int rows = int(U16(page + RowCount));
        if (RowCount + 2 + 2 * rows > PageSize)
            Damaged(QStringLiteral("page %1 claims more rows than it can hold").arg(number));
        for (int index = 0; index < rows; ++index) {
            const Pages::Row row = pages.RowAt(number, index, Pages::Invalid::Skip);
            if (row.start < 0 || row.start == row.end || (row.flags & OverflowRow))
                continue; // rows libmdb does not read
            CheckRow(pages, page + row.start, row.end - row.start, definition, catalogue,
                     QStringLiteral("row %1 of page %2").arg(index).arg(number));
        }
    }
}

} // namespace

void RefuseForeignFormats(QByteArrayView file) {
    if (IsNamed(file, "Standard ACE DB") ||
        (file.size() > VersionAt && quint8(file[VersionAt]) > 1))
        NotRead(QStringLiteral("an Access 2007 or later database"));
    if (file.size() > VersionAt && file[VersionAt] == 0)
        NotRead(QStringLiteral("a Jet 3 database (Access 97)"));
    if (file.size() < 3 * PageSize || file.size() % PageSize != 0)
        Damaged(QStringLiteral("its size is not a whole number of pages"));
    if (DatabaseKey(file) != 0)
        NotRead(QStringLiteral("an encrypted Jet database"));
}

void CheckCatalogue(const Pages& pages) {
    const Definition catalogue = ReadDefinition(pages, CataloguePage);
    const std::pair<const char*, quint8> expected[] = {
        {"Id", Long}, {"Name", Text}, {"Type", Int}, {"Flags", Long}, {"LvProp", Ole}};
    for (const auto& [name, type] : expected) {
        const QLatin1String wanted(name);
        bool found = false;
        for (const Column& c : catalogue.columns)
            found = found || (c.name.compare(wanted, Qt::CaseInsensitive) == 0 && c.type == type);
        if (!found)
            Damaged(QStringLiteral("its catalogue lacks the column %1").arg(wanted));
    }
    CheckRowsOf(pages, CataloguePage, catalogue, true);
}

void CheckRows(const Pages& pages, quint32 owner, const Definition& definition) {
    CheckRowsOf(pages, owner, definition, false);
}

} // namespace jet
