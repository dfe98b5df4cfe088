// Helpers shared by the Jet tests: dictionaries written by the test writer, the rows read
// back as text, and patches of a written file at the places its layout names.
#pragma once

#include "dreamdb.h"
#include "jetwriter.h"
#include "platform/jet/jetfile.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QtEndian>

#include <string>

namespace jettest {

using namespace jetwriter;

inline QByteArray Bytes(const std::string& s) {
    return QByteArray(s.data(), qsizetype(s.size()));
}

inline std::u16string U16(const QString& s) {
    return s.toStdU16String();
}

inline std::string Utf16Bytes(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        out += char(c & 0xFF);
        out += char(c >> 8);
    }
    return out;
}

// The dream table's columns.
inline QStringList All() {
    return dreamdb::Columns();
}

// A dictionary table: id, jmlb, title, content; "null" stands for a null.
inline Table Dictionary(const QList<QStringList>& rows, bool compressed = true) {
    Table t;
    t.columns = {{dreamschema::Id, Type::Long},
                 {dreamschema::Category, Type::Text, compressed},
                 {dreamschema::Title, Type::Text, compressed},
                 {dreamschema::Content, Type::Memo, compressed}};
    for (const QStringList& row : rows) {
        std::vector<Value> values;
        values.push_back(row[0] == u"null" ? Value::Null() : Number(row[0].toInt()));
        for (int i = 1; i < 4; ++i)
            values.push_back(row.value(i) == u"null" ? Value::Null() : Text(U16(row.value(i))));
        t.rows.push_back(values);
    }
    return t;
}

// The rows as text, null as "<null>", for comparing.
inline QList<QStringList> Texts(const jet::Table& table) {
    QList<QStringList> out;
    for (const QVariantList& row : table.rows) {
        QStringList values;
        for (const QVariant& v : row)
            values << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        out << values;
    }
    return out;
}

inline QByteArray Le16(quint32 v) {
    QByteArray bytes(2, '\0');
    qToLittleEndian(quint16(v), bytes.data());
    return bytes;
}
inline QByteArray Le32(quint32 v) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(v, bytes.data());
    return bytes;
}
inline quint32 Word(const QByteArray& file, quint32 page, std::size_t offset) {
    return qFromLittleEndian<quint16>(file.constData() + page * layout::PageSize + offset);
}

// Overwrites bytes of page `page` at `offset`.
inline void Patch(QByteArray& file, quint32 page, std::size_t offset, const QByteArray& bytes) {
    file.replace(qsizetype(page * layout::PageSize + offset), bytes.size(), bytes);
}

// The offset of row `index` in data page `page`.
inline std::size_t RowStart(const QByteArray& file, quint32 page, int index) {
    return Word(file, page, layout::RowOffsets + 2 * std::size_t(index)) & 0x1FFF;
}

// The data pages of the table, and the long-value pages, in file order.
inline QList<quint32> TablePages(const QByteArray& file) {
    QList<quint32> pages;
    for (quint32 p = 0; p * layout::PageSize < std::size_t(file.size()); ++p)
        if (file[qsizetype(p * layout::PageSize)] == char(layout::DataPageKind) &&
            Word(file, p, layout::Owner) == layout::TableDefinition &&
            Word(file, p, layout::Owner + 2) == 0)
            pages << p;
    return pages;
}
inline QList<quint32> LongValuePages(const QByteArray& file) {
    QList<quint32> pages;
    for (quint32 p = 0; p * layout::PageSize < std::size_t(file.size()); ++p)
        if (file.mid(qsizetype(p * layout::PageSize + layout::Owner), 4) == "LVAL")
            pages << p;
    return pages;
}

} // namespace jettest
