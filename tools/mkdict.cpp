// mkdict: checks the dictionary's source files and writes the read-only dream database.
//
//   mkdict [LIMIT N]... [--looked-up FILE] (--output FILE | --list) SOURCE...
//
// The limits: --min-entries, --min-categories (of at least --min-per-category entries each),
// and the book's figures of bookfigures.h: --min-caution (percent), --max-lore-opening,
// --max-typed, --max-per-type, --max-typed-ending (percent). --looked-up names the list of
// the subjects readers look up most (a keyword a line, "#" for comments): each must be a
// keyword of the dictionary, listed once, with an entry of book::MinLookedUp characters or more.
//
// The sources are read in the order given (see data/dictionary/FORMAT.md). Every fault is
// reported as "file:line: category / title: what is wrong", and then nothing is written.
// --list prints each entry as "category<TAB>title<TAB>content" instead of writing.

#include "bookfigures.h"
#include "dreamschema.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// One entry as parsed from a source: its file and the line of its "- keyword" line for reports,
// and its raw paragraph lines with markup still in them. Check fills `content`, so Check must run
// before --list or Write.
struct Entry {
    std::string file;
    int line = 0;
    std::string category;
    std::string title;
    std::vector<std::string> paragraphs;
    std::string content; // paragraphs joined with line breaks
};

// Zero minimums pass every count. An empty `lookedUp` skips CheckLookedUp.
struct Limits {
    std::string lookedUp; // the list of the subjects readers look up most, when given
    long minEntries = 0;
    long minCategories = 0;
    long minPerCategory = 0;
    book::Limits figures;
};

// Measured in code points, after Decode.
constexpr std::size_t MinTitle = 1, MaxTitle = 8;
// Check reports every entry that uses such a sentence once more than TemplateUses entries hold it.
constexpr std::size_t TemplateSentence = 15; // a sentence this long ...
constexpr std::size_t TemplateUses = 3;      // ... may stand in this many entries at most

// Filled by every check. main prints all of them and then writes nothing if there is even one.
std::vector<std::string> errors;

void Report(const std::string& file, int line, const std::string& where, const std::string& what) {
    errors.push_back(file + ":" + std::to_string(line) + ": " + where + ": " + what);
}

void Report(const Entry& e, const std::string& what) {
    Report(e.file, e.line, e.category + " / " + e.title, what);
}

// Splits valid UTF-8 into code points; false when `text` is not well-formed UTF-8.
bool Decode(const std::string& text, std::u32string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        // Keeps the lead byte's payload bits: 0x7F >> 2 = 0x1F for two bytes, 0x0F for three, 0x07
        // for four.
        char32_t cp = length == 1 ? c : c & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc >> 6) != 2)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Rejects overlong forms (C0 80 decodes to 0, below the 0x80 needed for two bytes), values
        // past U+10FFFF, and surrogates. Index 0 is never read, since length 0 has already
        // returned.
        static constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < Smallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        out.push_back(cp);
        i += length;
    }
    return true;
}

// The newline is already gone after getline, and '\r' is stripped here so CRLF files parse the
// same. An all-blank line gives an empty string.
std::string Trim(const std::string& s) {
    const auto begin = s.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    return s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1);
}

// Works line by line. A blank line ends the current entry; '#' lines are skipped without ending
// it; "=" sets the category; "-" starts an entry; any other line is one paragraph of the open
// entry. A line that is not UTF-8 is reported and then skipped, so it is never parsed. Returns
// false only when the file cannot be opened.
bool ReadSource(const std::string& file, std::vector<Entry>& entries) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        Report(file, 0, "-", "cannot be read");
        return false;
    }
    std::string category;
    std::string raw;
    bool inEntry = false;
    std::u32string decoded;
    for (int number = 1; std::getline(in, raw); ++number) {
        if (!Decode(raw, decoded)) {
            Report(file, number, category.empty() ? "-" : category, "not well-formed UTF-8");
            continue;
        }
        const std::string line = Trim(raw);
        if (line.empty()) {
            inEntry = false;
        } else if (line[0] == '#') {
            continue;
        } else if (line[0] == '=') {
            category = Trim(line.substr(1));
            inEntry = false;
            if (category.empty())
                Report(file, number, "-", "empty category");
        } else if (line[0] == '-') {
            Entry e;
            e.file = file;
            e.line = number;
            e.category = category;
            e.title = Trim(line.substr(1));
            // The entry is kept anyway, so its other faults are reported too.
            if (category.empty())
                Report(e, "entry before any \"= category\" line");
            entries.push_back(e);
            inEntry = true;
        } else if (inEntry) {
            // Each non-blank line is its own paragraph, trimmed. A blank line must come before any
            // text that is not part of an entry.
            entries.back().paragraphs.push_back(line);
        } else {
            Report(file, number, category.empty() ? "-" : category,
                   "text outside an entry (an entry starts with \"- keyword\")");
        }
    }
    return true;
}

// The text of a paragraph as a reader sees it, or an error: only the line break and the space
// are markup.
bool PlainText(const std::string& paragraph, std::u32string& text, std::string& error) {
    const std::string lineBreak = dreamschema::LineBreak, space = dreamschema::Space;
    std::string plain;
    for (std::size_t i = 0; i < paragraph.size();) {
        if (paragraph.compare(i, lineBreak.size(), lineBreak) == 0) {
            plain += '\n';
            i += lineBreak.size();
        } else if (paragraph.compare(i, space.size(), space) == 0) {
            plain += ' ';
            i += space.size();
        } else if (paragraph[i] == '<' || paragraph[i] == '>' || paragraph[i] == '&') {
            error = "markup other than " + lineBreak + " and " + space + " near \"" +
                    paragraph.substr(i, 12) + "\"";
            return false;
        } else {
            plain += paragraph[i++];
        }
    }
    // Each source line already passed Decode in ReadSource, and the tokens are replaced with
    // ASCII.
    Decode(plain, text);
    return true;
}

// Sentences of an entry's text: runs between 。！？； and line ends.
std::set<std::u32string> Sentences(const std::u32string& text) {
    std::set<std::u32string> out;
    std::u32string current;
    for (char32_t c : text) {
        if (c == U'。' || c == U'！' || c == U'？' || c == U'；' || c == U'\n') {
            if (current.size() >= TemplateSentence)
                out.insert(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (current.size() >= TemplateSentence)
        out.insert(current);
    return out;
}

// The subjects readers look up most, as `list` names them: each a keyword of the dictionary,
// named once, with a long enough entry.
void CheckLookedUp(const std::string& list, const std::map<std::string, const Entry*>& titles,
                   const std::vector<Entry>& entries, const std::vector<book::Entry>& book) {
    std::ifstream in(list);
    if (!in) {
        Report(list, 0, "-", "cannot be read");
        return;
    }
    std::set<std::string> named;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (!named.insert(line).second) {
            Report(list, number, line, "listed twice");
            continue;
        }
        const auto found = titles.find(line);
        if (found == titles.end()) {
            Report(list, number, line, "no keyword of the dictionary");
            continue;
        }
        // `titles` points into `entries`, and `book` is laid out in the same order, so the
        // pointer's index in `entries` picks the matching book entry. For a repeated keyword,
        // `titles` holds its first entry.
        const std::size_t length =
            book::Length(book[std::size_t(found->second - entries.data())]);
        if (length < book::MinLookedUp)
            Report(*found->second, "a subject readers look up most, with " +
                                       std::to_string(length) + " characters; at least " +
                                       std::to_string(book::MinLookedUp) + " are wanted");
    }
}

// Builds `book` as a copy of `entries` in the same order, with paragraphs as plain code points. It
// fills each entry's content, checks each entry, and then runs the checks that need every entry.
// Keyword lookups and reports go through pointers into `entries`, so the vector must not grow
// while this runs.
void Check(std::vector<Entry>& entries, const Limits& limits) {
    std::map<std::string, const Entry*> titles;
    std::map<std::u32string, std::vector<const Entry*>> sentences;
    std::map<std::string, long> perCategory;
    std::vector<std::string> categoryOrder;
    std::vector<book::Entry> book(entries.size());
    const book::Reporter report = [&](const book::Entry* entry, const std::string& what) {
        if (entry)
            Report(entries[std::size_t(entry - book.data())], what);
        else
            Report("dictionary", 0, "-", what);
    };
    for (Entry& e : entries) {
        book::Entry& read = book[std::size_t(&e - entries.data())];
        read.category = e.category;
        read.title = e.title;
        if (!perCategory.count(e.category))
            categoryOrder.push_back(e.category);
        ++perCategory[e.category];
        std::u32string title;
        Decode(e.title, title);
        if (title.size() < MinTitle || title.size() > MaxTitle)
            Report(e, "a keyword has 1 to 8 characters");
        if (e.title.find_first_of("<>&") != std::string::npos)
            Report(e, "markup in the keyword");
        // The first use of a keyword wins, and each later use is reported with the file and line
        // of that first use.
        if (auto [it, fresh] = titles.emplace(e.title, &e); !fresh)
            Report(e, "keyword already used at " + it->second->file + ":" +
                          std::to_string(it->second->line));
        std::u32string text;
        for (std::size_t i = 0; i < e.paragraphs.size(); ++i) {
            std::u32string plain;
            std::string error;
            if (!PlainText(e.paragraphs[i], plain, error))
                Report(e, error);
            // Paragraphs are joined with no separator, so Sentences splits them only where they
            // carry their own punctuation.
            text += plain;
            read.paragraphs.push_back(plain);
            // The stored content keeps the raw markup, joined with LineBreak; the plain text is
            // only used for the checks.
            e.content += (i ? dreamschema::LineBreak : "") + e.paragraphs[i];
        }
        book::CheckEntry(read, report);
        for (const std::u32string& sentence : Sentences(text))
            sentences[sentence].push_back(&e);
    }
    book::CheckReferences(book, report);
    if (!limits.lookedUp.empty())
        CheckLookedUp(limits.lookedUp, titles, entries, book);
    book::CheckFigures(book, limits.figures, report);
    // Sentences come in sorted order, and every entry that uses one is reported, so a sentence in
    // 4 entries gives 4 faults.
    for (const auto& [sentence, users] : sentences) {
        if (users.size() <= TemplateUses)
            continue;
        for (const Entry* e : users)
            Report(*e, "the sentence \"" + book::Utf8(sentence) + "\" stands in " +
                           std::to_string(users.size()) + " entries");
    }
    if (long(entries.size()) < limits.minEntries)
        Report("dictionary", 0, "-",
               std::to_string(entries.size()) + " entries; at least " +
                   std::to_string(limits.minEntries) + " are wanted");
    // A small category is allowed, so long as enough categories are full.
    long full = 0;
    // Each category adds 1 when full. With --min-per-category 10, categories of 12, 10 and 3
    // entries give 2.
    for (const auto& [category, count] : perCategory)
        full += count >= limits.minPerCategory;
    if (full < limits.minCategories) {
        Report("dictionary", 0, "-",
               std::to_string(full) + " categories of at least " +
                   std::to_string(limits.minPerCategory) + " entries; at least " +
                   std::to_string(limits.minCategories) + " are wanted");
        // Only the categories below the minimum are listed, in order of first appearance.
        for (const std::string& category : categoryOrder)
            if (perCategory[category] < limits.minPerCategory)
                Report("dictionary", 0, category,
                       std::to_string(perCategory[category]) + " entries");
    }
}

// sqlite3_exec runs every statement in `sql` in turn and stops at the first error, whose message
// it allocates for the caller to free.
bool Exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    std::cerr << "mkdict: " << (message ? message : "sqlite error") << "\n";
    sqlite3_free(message);
    return false;
}

// Builds the database in OUTPUT.new and renames it over OUTPUT only after a full commit, so OUTPUT
// is replaced only by a finished database. On any failure the temporary file is removed.
bool Write(const std::string& output, const std::vector<Entry>& entries) {
    const std::string temporary = output + ".new";
    // Removes anything left from an earlier run, so sqlite3_open starts on an empty file.
    std::remove(temporary.c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open(temporary.c_str(), &db) != SQLITE_OK) {
        std::cerr << "mkdict: " << output << ": " << sqlite3_errmsg(db) << "\n";
        sqlite3_close(db);
        return false;
    }
    // All rows go in one transaction.
    bool ok = Exec(db, "pragma journal_mode=delete; begin;") &&
              Exec(db, dreamschema::CreateTable) && Exec(db, dreamschema::CreateIndexes);
    sqlite3_stmt* insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db, dreamschema::InsertRow, -1, &insert, nullptr) == SQLITE_OK;
    long id = 0;
    for (const Entry& e : entries) {
        if (!ok)
            break;
        // Ids run 1 to n in source order. SQLITE_STATIC is enough because the entry's strings
        // outlive the step.
        sqlite3_bind_int64(insert, 1, ++id);
        sqlite3_bind_text(insert, 2, e.category.c_str(), int(e.category.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, e.title.c_str(), int(e.title.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, e.content.c_str(), int(e.content.size()), SQLITE_STATIC);
        // The reset lets the prepared statement be bound and run again for the next row.
        ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    if (!ok)
        std::cerr << "mkdict: " << sqlite3_errmsg(db) << "\n";
    sqlite3_finalize(insert);
    // VACUUM cannot run inside a transaction, so it follows the commit.
    ok = ok && Exec(db, "commit; vacuum;");
    sqlite3_close(db);
    if (ok && std::rename(temporary.c_str(), output.c_str()) != 0) {
        std::perror(("mkdict: " + output).c_str());
        ok = false;
    }
    if (!ok)
        std::remove(temporary.c_str());
    return ok;
}

int Usage() {
    std::cerr << "usage: mkdict [LIMIT N]... [--looked-up FILE] (--output FILE | --list) SOURCE...\n"
                 "limits: --min-entries --min-categories --min-per-category --min-caution\n"
                 "        --max-lore-opening --max-typed --max-per-type --max-typed-ending\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    Limits limits;
    std::string output;
    bool list = false;
    std::vector<std::string> sources;
    const std::map<std::string, long*> numbers = {
        {"--min-entries", &limits.minEntries},
        {"--min-categories", &limits.minCategories},
        {"--min-per-category", &limits.minPerCategory},
        {"--min-caution", &limits.figures.minCaution},
        {"--max-lore-opening", &limits.figures.maxLoreOpening},
        {"--max-typed", &limits.figures.maxTyped},
        {"--max-per-type", &limits.figures.maxPerType},
        {"--max-typed-ending", &limits.figures.maxTypedEnding},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto number = numbers.find(arg);
        // These options take the next argument, and a missing one gives the usage text.
        const bool valued =
            arg == "--output" || arg == "--looked-up" || number != numbers.end();
        if (valued && i + 1 >= argc)
            return Usage();
        if (arg == "--output")
            output = argv[++i];
        else if (arg == "--looked-up")
            limits.lookedUp = argv[++i];
        else if (number != numbers.end())
            *number->second = std::atol(argv[++i]);
        else if (arg == "--list")
            list = true;
        else if (arg.rfind("--", 0) == 0)
            return Usage();
        else
            sources.push_back(arg);
    }
    // Exactly one of --output and --list is required: when both or neither are given, the two
    // sides are equal.
    if (sources.empty() || output.empty() == !list)
        return Usage();

    std::vector<Entry> entries;
    // Entries from all sources go into one list in the order given; faults only pile up in
    // `errors`.
    for (const std::string& source : sources)
        ReadSource(source, entries);
    // Check must run before listing or writing, since it fills each entry's content.
    Check(entries, limits);
    for (const std::string& error : errors)
        std::cerr << error << "\n";
    if (!errors.empty()) {
        std::cerr << "mkdict: " << errors.size() << " fault(s); nothing written\n";
        return 1;
    }
    if (list) {
        for (const Entry& e : entries)
            std::cout << e.category << '\t' << e.title << '\t' << e.content << '\n';
        return 0;
    }
    if (!Write(output, entries))
        return 1;
    std::cout << "mkdict: " << output << ": " << entries.size() << " entries\n";
    return 0;
}
