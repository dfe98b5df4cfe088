// The checks of what the Jet reader walks: the header, the catalogue and every row, with
// their counts, offsets, lengths and page pointers, each checked before it is used.
#include "platform/jet/jetformat.h"

#include <utility>

namespace jet {

namespace {

// The header's 128 bytes from 0x18 are stored RC4-encrypted with a fixed key; the database
// key among them, at 0x3E, is 0 unless the pages themselves are encrypted.
constexpr int VersionAt = 0x14, ClearHeaderAt = 0x18, DatabaseKeyAt = 0x3E;

quint32 DatabaseKey(QByteArrayView file) { // at least ClearHeaderAt + 128 bytes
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

// An object's name in the catalogue has at most 64 characters, 128 bytes.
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
// index, each value naming one of the names. Other readers walk these blocks trusting
// every length in them, so a file with properties that run out of their blocks or do not
// move on is refused as damaged, as it always was.
void CheckProperties(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    auto bad = [] { Damaged(QStringLiteral("the properties of an object are cut short")); };
    if (size < 4 ||
        (bytes.left(4) != QByteArray("KKD", 4) && bytes.left(4) != QByteArray("MR2", 4)))
        return; // no other kind is known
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
                    break; // where the block's values end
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

} // namespace

CheckedRow::CheckedRow(const Pages& pages, const Pages::Row& row, const Definition& definition,
                       bool catalogue, int index, quint32 page)
    : r_(row.Bytes())
    , size_(row.Size()) {
    auto where = [&] { return QStringLiteral("row %1 of page %2").arg(index).arg(page); };
    if (size_ < 3)
        Damaged(where() + QStringLiteral(" is too short"));
    const int cells = int(U16(r_));
    mask_ = (cells + 7) / 8;
    if (cells < 1 || 2 + mask_ > size_)
        Damaged(where() + QStringLiteral(" has a bad column count"));
    int trailer = mask_;
    if (definition.variableColumns > 0)
        offsets_ = VariableOffsets(r_, size_, mask_, trailer, where());
    const int dataEnd = offsets_.empty() ? size_ - trailer : offsets_.front();
    for (const Column& c : definition.columns) {
        if (c.number / 8 >= mask_)
            Damaged(where() + QStringLiteral(" lacks column %1").arg(c.name));
        const bool present = Present(c);
        if (c.fixed) {
            if (2 + c.fixedOffset + c.size > dataEnd)
                Damaged(where() + QStringLiteral(" cuts column %1 short").arg(c.name));
            continue;
        }
        if (c.variable + 1 >= int(offsets_.size())) {
            if (present)
                Damaged(where() + QStringLiteral(" lacks column %1").arg(c.name));
            continue;
        }
        const int length = int(Value(c).size());
        if (present && c.type == Text && catalogue && length > NameLimit)
            Damaged(where() + QStringLiteral(" has too long a %1").arg(c.name));
        if (!present || (c.type != Memo && c.type != Ole) || length == 0)
            continue;
        if (length < 12)
            Damaged(where() + QStringLiteral(" cuts column %1 short").arg(c.name));
        if (catalogue && c.type == Ole)
            CheckProperties(OleBytes(pages, r_ + offsets_[std::size_t(c.variable)], length));
    }
}

bool CheckedRow::Present(const Column& c) const {
    return c.number / 8 < mask_ && (r_[size_ - mask_ + c.number / 8] & (1 << (c.number % 8)));
}

QByteArrayView CheckedRow::Value(const Column& c) const {
    const auto* bytes = reinterpret_cast<const char*>(r_);
    if (c.fixed)
        return QByteArrayView(bytes + 2 + c.fixedOffset, c.size);
    if (c.variable + 1 >= int(offsets_.size()))
        return QByteArrayView();
    const int start = offsets_[std::size_t(c.variable)];
    return QByteArrayView(bytes + start, offsets_[std::size_t(c.variable) + 1] - start);
}

void ForEachRow(const Pages& pages, quint32 owner, const Definition& definition, bool catalogue,
                const std::function<void(const CheckedRow&)>& take) {
    for (quint32 number : UsagePages(pages, definition.usageMap)) {
        const QByteArray bytes = pages.At(number);
        const uchar* page = Data(bytes);
        if (page[0] != DataPage || U32(page + 4) != owner)
            continue; // a page the map gives but the table has let go of
        const int rows = int(U16(page + RowCount));
        if (RowCount + 2 + 2 * rows > PageSize)
            Damaged(QStringLiteral("page %1 claims more rows than it can hold").arg(number));
        for (int index = 0; index < rows; ++index) {
            const Pages::Row row = pages.RowAt(bytes, number, index, Pages::Invalid::Skip);
            // Deleted rows, and rows moved to another page, whose place holds a pointer.
            if (row.start < 0 || row.start == row.end || row.flags != 0)
                continue;
            take(CheckedRow(pages, row, definition, catalogue, index, number));
        }
    }
}

void RefuseForeignFormats(QByteArrayView head, qint64 size) {
    if (IsNamed(head, "Standard ACE DB") ||
        (head.size() > VersionAt && quint8(head[VersionAt]) > 1))
        NotRead(QStringLiteral("an Access 2007 or later database"));
    if (head.size() > VersionAt && head[VersionAt] == 0)
        NotRead(QStringLiteral("a Jet 3 database (Access 97)"));
    if (size < 3 * PageSize || size % PageSize != 0 || head.size() < ClearHeaderAt + 128)
        Damaged(QStringLiteral("its size is not a whole number of pages"));
    if (DatabaseKey(head) != 0)
        NotRead(QStringLiteral("an encrypted Jet database"));
}

Definition ReadCatalogueDefinition(const Pages& pages) {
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
    return catalogue;
}

} // namespace jet
