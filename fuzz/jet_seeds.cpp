// jet_seeds: writes small Jet 4.0 dictionaries of the shapes the reader meets (plain and
// compressed text, nulls, memos inline, in one long-value page and in a chain, several
// data pages) as the fuzzer's starting inputs.   jet_seeds FOLDER
#include "jetwriter.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace jetwriter;

namespace {

// Builds the four-column table with no rows, passing `compressed` as the third field of the text
// and memo columns.
Table Dictionary(bool compressed) {
    Table t;
    t.columns = {{"id", Type::Long},
                 {"jmlb", Type::Text, compressed},
                 {"title", Type::Text, compressed},
                 {"content", Type::Memo, compressed}};
    return t;
}

// Writes the serialized table to FOLDER/name, replacing any file already there.
void Save(const std::string& folder, const std::string& name, const Table& t) {
    std::ofstream(folder + "/" + name, std::ios::binary) << Write(t);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: jet_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    // Each seed is written in both forms, with a compressed- or plain- prefix: twelve files in
    // all.
    for (bool compressed : {true, false}) {
        const std::string kind = compressed ? "compressed-" : "plain-";
        Table small = Dictionary(compressed);
        // The rows cover markup in the content, a null category and content beside an empty title,
        // a repeated id, and a character outside the Basic Multilingual Plane.
        small.rows = {{Number(1), Utf8("动物类"), Utf8("蛇"), Utf8("蛇主财<BR>大蛇&nbsp;进门")},
                      {Number(2), Value::Null(), Utf8(""), Value::Null()},
                      {Number(2), Utf8("ascii"), Utf8("𠀀鱼"), Utf8("mixed 文字 text")}};
        Save(folder, kind + "small", small);
        // The same three rows, saved again with a properties block attached.
        small.properties = Properties({"Description", "Rows", "Updatable"},
                                      {{0x0A, 0, std::string("\x62\x68\xF8\x5B", 4)},
                                       {0x04, 1, std::string("\x03\0\0\0", 4)},
                                       {0x01, 2, std::string("\x01", 1)}});
        Save(folder, kind + "properties", small);
        // With the inline limit at 8 bytes, longer memo values no longer stay in their rows.
        small.memoInlineMax = 8;
        Save(folder, kind + "properties-in-a-long-value", small);
        Table single = Dictionary(compressed);
        // A 1500-byte memo for the single-page seed. The chained seed below uses 9000 UTF-8 bytes
        // (3000 three-byte characters).
        single.rows = {{Number(1), Utf8("类"), Utf8("单"), Utf8(std::string(1500, 'x'))}};
        Save(folder, kind + "single-page-memo", single);
        Table chain = Dictionary(compressed);
        std::string text;
        for (int i = 0; i < 3000; ++i)
            text += "梦";
        chain.rows = {{Number(1), Utf8("类"), Utf8("链"), Utf8(text)}};
        Save(folder, kind + "chained-memo", chain);
        Table pages = Dictionary(compressed);
        // Forty rows with 100-byte contents (over 4000 bytes of memo in total) across three
        // categories; ids start at 0 here.
        for (int i = 0; i < 40; ++i)
            pages.rows.push_back({Number(i), Utf8("类" + std::to_string(i % 3)),
                                  Utf8("词" + std::to_string(i)), Utf8(std::string(100, 'z'))});
        Save(folder, kind + "several-pages", pages);
    }
    return 0;
}
