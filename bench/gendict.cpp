// gendict: writes a dream dictionary of generated rows for the benchmark, as an SQLite file
// or, with --jet, as a Jet 4.0 file.
//   gendict OUTPUT ROWS CATEGORIES CONTENT_CHARACTERS [--jet]
#include "dreamschema.h"
#include "jetwriter.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// One generated dictionary row; the interpretation text is the same for all rows and is passed to
// the writers on its own.
struct Row {
    long id;
    std::string category, title;
};

// Derives a row from its id alone. With 3 categories, id 7 gives category 类别1 and title 关键字7, so
// titles are unique while categories repeat in turn.
Row Generated(long id, long categories) {
    return {id, "类别" + std::to_string(id % categories), "关键字" + std::to_string(id)};
}

// Recreates the file, inserts rows 1 to ROWS inside one transaction, and builds the indexes only
// after all inserts, so indexing runs once over the full table. Returns true only if both the
// index build and the commit succeed.
bool WriteSqlite(const char* output, long rows, long categories, const std::string& content) {
    std::remove(output);
    sqlite3* db = nullptr;
    if (sqlite3_open(output, &db) != SQLITE_OK)
        return false;
    sqlite3_exec(db, "begin;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, dreamschema::CreateTable, nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, dreamschema::InsertRow, -1, &insert, nullptr);
    for (long id = 1; id <= rows; ++id) {
        const Row row = Generated(id, categories);
        sqlite3_bind_int64(insert, 1, id);
        sqlite3_bind_text(insert, 2, row.category.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, row.title.c_str(), -1, SQLITE_TRANSIENT);
        // The row strings are gone by the next iteration, so they are bound as SQLITE_TRANSIENT;
        // the content outlives the statement, so SQLITE_STATIC avoids copying it once per row.
        sqlite3_bind_text(insert, 4, content.c_str(), -1, SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    int rc = sqlite3_exec(db, dreamschema::CreateIndexes, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

bool WriteJet(const char* output, long rows, long categories, const std::string& content) {
    using namespace jetwriter;
    Table table;
    table.columns = {{dreamschema::Id, Type::Long},
                     {dreamschema::Category, Type::Text, true},
                     {dreamschema::Title, Type::Text, true},
                     {dreamschema::Content, Type::Memo, true}};
    table.memoInlineMax = 1200; // contents stay in their rows, as the engine keeps short ones
    // Converted once and reused in every row.
    const Value text = Utf8(content);
    for (long id = 1; id <= rows; ++id) {
        const Row row = Generated(id, categories);
        table.rows.push_back({Number(std::int32_t(id)), Utf8(row.category), Utf8(row.title), text});
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << Write(table);
    return bool(out);
}

} // namespace

int main(int argc, char** argv) {
    // --jet counts only as the fifth argument; any other argument count prints the usage line and
    // returns 2.
    const bool jet = argc == 6 && std::strcmp(argv[5], "--jet") == 0;
    if (argc != 5 && !jet) {
        std::fprintf(stderr, "usage: gendict OUTPUT ROWS CATEGORIES CONTENT_CHARACTERS [--jet]\n");
        return 2;
    }
    const long rows = std::atol(argv[2]), categories = std::atol(argv[3]);
    const long length = std::atol(argv[4]);
    std::string content;
    while (long(content.size()) < length * 3) // three UTF-8 bytes a character
        content += std::string("梦见水流清澈，主得财。") + dreamschema::LineBreak;
    // Cuts to exactly CONTENT_CHARACTERS times 3 bytes, which can land inside a character.
    content.resize(std::size_t(length) * 3);
    std::size_t last = content.size() - 1; // where the last character starts
    // UTF-8 continuation bytes have the form 10xxxxxx, so stepping back over them finds the lead
    // byte.
    while (last > 0 && (content[last] & 0xC0) == 0x80)
        --last;
    const auto lead = static_cast<unsigned char>(content[last]);
    // The lead byte gives the character's length (below 0x80 one byte, below 0xE0 two, below 0xF0
    // three, else four). For example, 5 characters give 15 bytes with the last lead at 12; 12 + 3
    // is not past 15, so nothing is dropped.
    if (last + (lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4) > content.size())
        content.resize(last); // not cut inside a character
    const bool written = jet ? WriteJet(argv[1], rows, categories, content)
                             : WriteSqlite(argv[1], rows, categories, content);
    return written ? 0 : 1;
}
