// bench_rawread: the baseline read, every row's category and keyword as text, with SQLite
// alone.   bench_rawread DATABASE
#include "dreamschema.h"

#include <sqlite3.h>

#include <cstdio>

int main(int argc, char** argv) {
    sqlite3* db = nullptr;
    if (argc != 2 || sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return 1;
    sqlite3_stmt* rows = nullptr;
    sqlite3_prepare_v2(db, dreamschema::CatalogueQuery, -1, &rows, nullptr);
    unsigned long bytes = 0;
    while (sqlite3_step(rows) == SQLITE_ROW) {
        sqlite3_column_text(rows, 1);
        sqlite3_column_text(rows, 2);
        bytes += sqlite3_column_bytes(rows, 1) + sqlite3_column_bytes(rows, 2);
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    std::printf("%lu\n", bytes);
    return 0;
}
