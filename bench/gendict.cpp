// gendict: writes a dream database of generated rows for the benchmark.
//   gendict OUTPUT ROWS CATEGORIES CONTENT_CHARACTERS
#include "dreamschema.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: gendict OUTPUT ROWS CATEGORIES CONTENT_CHARACTERS\n");
        return 2;
    }
    const long rows = std::atol(argv[2]), categories = std::atol(argv[3]);
    const long length = std::atol(argv[4]);
    std::remove(argv[1]);
    sqlite3* db = nullptr;
    if (sqlite3_open(argv[1], &db) != SQLITE_OK)
        return 1;
    sqlite3_exec(db, "begin;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, dreamschema::CreateTable, nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, dreamschema::InsertRow, -1, &insert, nullptr);
    std::string content;
    while (long(content.size()) < length * 3) // three UTF-8 bytes a character
        content += std::string("梦见水流清澈，主得财。") + dreamschema::LineBreak;
    content.resize(length * 3);
    for (long id = 1; id <= rows; ++id) {
        const std::string category = "类别" + std::to_string(id % categories);
        const std::string title = "关键字" + std::to_string(id);
        sqlite3_bind_int64(insert, 1, id);
        sqlite3_bind_text(insert, 2, category.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, content.c_str(), -1, SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    int rc = sqlite3_exec(db, dreamschema::CreateIndexes, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK ? 0 : 1;
}
