// fuzz_seeds: writes small dictionary files of the shapes the reader meets (a dictionary as
// it ships; shared ids, nulls, a missing column, another table, text ids, characters outside
// the Basic Multilingual Plane, markup) as the fuzzer's starting inputs.
//   fuzz_seeds FOLDER
#include "dreamschema.h"

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// Writes each seed as its own SQLite file, named after it, in FOLDER, replacing any earlier file.
// Stops with exit code 1 at the first open or SQL error.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    // Six rows shared by the normal and shared-ids seeds, covering markup, an empty title and a
    // character outside the Basic Multilingual Plane.
    const std::string rows = "insert into somra values"
                             " (1, '动物类', '蛇', '蛇主财。<BR>大蛇&nbsp;进门。'),"
                             " (2, '动物类', '猫', '猫主安。'), (3, '自然类', '水', '清水吉。'),"
                             " (4, '自然类', '', '空标题'), (5, '人物类', '老师', '𠀀 老师'),"
                             " (6, '动物类', '狗', '狗&nbsp;&nbsp;<BR><BR>吉');";
    // Each pair is a file name and the statements that build it, all run in one sqlite3_exec. The
    // variants are: a second id 2, untyped all-null columns, a missing content column, no somra
    // table at all, uppercase names with text ids and a blob, and somra as a view.
    const std::vector<std::pair<std::string, std::string>> seeds = {
        {"normal", std::string(dreamschema::CreateTable) + dreamschema::CreateIndexes + rows},
        {"shared-ids",
         "create table somra (id integer, jmlb text, title text, content text);" + rows +
             "insert into somra values (2, '植物类', '花', '花开'), (2, '动物类', '鱼', '鱼');"},
        {"nulls", "create table somra (id, jmlb, title, content);"
                  "insert into somra values (null, null, null, null), (1, '类', null, 'x'), (2, "
                  "null, 'k', null);"},
        {"no-content", "create table somra (id integer, jmlb text, title text);"
                       "insert into somra values (1, '类', '词');"},
        {"other-table", "create table other (id integer, jmlb text, title text, content text);"},
        {"text-ids",
         "create table SOMRA (ID text, JMLB text, Title text, Content blob);"
         "insert into SOMRA values ('b', '类', '词', x'e6a2a6'), ('a', '类二', 123, 4.5);"},
        {"view", "create table t (id, jmlb, title, content);"
                 "create view somra as select * from t;"
                 "insert into t values (1, '类', '词', '内容');"},
    };
    for (const auto& [name, sql] : seeds) {
        const std::string path = std::string(argv[1]) + "/" + name;
        // The old file is removed first so sqlite3_open starts an empty database; if there is no
        // file, the failed remove changes nothing.
        std::remove(path.c_str());
        sqlite3* db = nullptr;
        char* error = nullptr;
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
            sqlite3_exec(db, ("pragma page_size=512;" + sql).c_str(), nullptr, nullptr, &error) !=
                SQLITE_OK) {
            // `error` is set only by a failing sqlite3_exec; when the open itself failed it is
            // still null, and sqlite3_errmsg(db) gives the message instead.
            std::fprintf(stderr, "fuzz_seeds: %s: %s\n", name.c_str(),
                         error ? error : sqlite3_errmsg(db));
            return 1;
        }
        sqlite3_close(db);
    }
    return 0;
}
