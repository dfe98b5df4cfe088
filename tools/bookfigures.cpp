/*
 * Runs the checks declared in bookfigures.h over entries already reduced to code points.
 * CheckEntry judges one entry alone. CheckReferences first gathers every title and category, then
 * checks each quoted name after 可看 against them. CheckFigures makes one pass over all entries,
 * sorting each into lists and tallies, and only then compares shares with the Limits. Every fault
 * goes to the Reporter, with a null entry for figures of the whole book. The word lists are
 * matched as plain substrings, so a word also counts inside any longer word that contains it.
 */
#include "bookfigures.h"

#include <algorithm>
#include <map>
#include <set>

namespace book {

namespace {

// Words by which an entry warns. Set phrases in which they turn to good luck are removed
// first: 逢凶化吉 is a promise, not a warning.
const std::u32string CautionWords[] = {
    U"凶",   U"不吉", U"提防", U"小心", U"谨防", U"防范", U"当心", U"留神", U"破财", U"口舌",
    U"是非", U"不利", U"灾",   U"祸",   U"损失", U"忌",   U"不祥", U"晦气", U"警惕"};
// The same removal keeps 灾 inside 消灾 or 无灾 from counting as a warning.
const std::u32string LuckyPhrases[] = {U"逢凶化吉", U"化凶为吉", U"趋吉避凶", U"因祸得福", U"消灾",
                                       U"免灾",     U"无灾",     U"避灾",     U"百无禁忌"};
// Words by which an entry cites old lore.
const std::u32string LoreWords[] = {U"旧说", U"民间", U"老辈",   U"梦书",   U"古人",    U"旧时",
                                    U"旧俗", U"老话", U"俗话",   U"古书",   U"古时",    U"自古",
                                    U"周公", U"传统", U"老一辈", U"老人说", U"老人们说"};
// Types of dreamer, longest first so that 已婚女子 is found before 女子.
const std::u32string DreamerTypes[] = {
    U"做生意的人", U"出门在外的人", U"恋爱中的人", U"热恋中的人", U"经商的人", U"未婚的人",
    U"单身的人",   U"已婚的人",     U"当官的人",   U"种地的人",   U"打工的人", U"求财的人",
    U"求官的人",   U"出行的人",     U"远行的人",   U"职场中人",   U"未婚男女", U"已婚女子",
    U"已婚男子",   U"上班族",       U"生意人",     U"未婚者",     U"单身者",   U"已婚者",
    U"老年人",     U"年轻人",       U"求职者",     U"读书人",     U"商人",     U"学生",
    U"考生",       U"孕妇",         U"病人",       U"老人",       U"农民",     U"官员",
    U"女子",       U"男子",         U"女人",       U"男人",       U"妇女"};
// What follows a type of dreamer when the entry gives that type a reading of its own.
const std::u32string DreamVerbs[] = {U"梦见",       U"梦到", U"做此梦", U"做这个梦",
                                     U"做这样的梦", U"若梦", U"梦此",   U"梦中见"};
// For example, in 孕妇常常梦见 the two characters 常常 are skipped and 梦见 is found at gap 2.
constexpr std::size_t MaxGap = 2; // characters between the type and the verb

// `at` must not be past the end of `text`, or compare throws std::out_of_range; at the end itself
// it compares an empty run and matches no word.
bool StartsAt(const std::u32string& text, std::size_t at, const std::u32string& word) {
    return text.compare(at, word.size(), word) == 0;
}

// The line break is included because Joined puts one after each paragraph, so a type and its verb
// are never joined across paragraphs.
bool EndsClause(char32_t c) {
    return c == U'，' || c == U'。' || c == U'；' || c == U'！' || c == U'？' || c == U'\n';
}

// Unlike EndsClause, neither ； nor a line break ends a sentence here.
bool EndsSentence(char32_t c) {
    return c == U'。' || c == U'！' || c == U'？';
}

// Substring search only: a word found inside a longer word still counts.
template <std::size_t N>
bool ContainsAny(const std::u32string& text, const std::u32string (&words)[N]) {
    return std::any_of(std::begin(words), std::end(words), [&](const std::u32string& word) {
        return text.find(word) != std::u32string::npos;
    });
}

// The types of dreamer that `text` gives a reading of their own ("孕妇梦见……").
std::vector<std::u32string> TypedReadings(const std::u32string& text) {
    // Each type appears at most once, so perType counts an entry only once for each type.
    std::vector<std::u32string> found;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // Types are tried in list order at each position, and the first one followed by a verb
        // wins.
        for (const std::u32string& type : DreamerTypes) {
            if (!StartsAt(text, at, type))
                continue;
            const std::size_t end = at + type.size();
            bool reading = false;
            // Gap 0 looks for the verb right after the type. Each larger gap first requires the
            // skipped character to exist and not end a clause. In 孕妇，梦见, gap 0 fails, and at gap 1
            // the skipped '，' ends the search.
            for (std::size_t gap = 0; gap <= MaxGap && !reading; ++gap) {
                if (gap > 0 && (end + gap - 1 >= text.size() || EndsClause(text[end + gap - 1])))
                    break;
                for (const std::u32string& verb : DreamVerbs)
                    reading = reading || StartsAt(text, end + gap, verb);
            }
            if (reading) {
                if (std::find(found.begin(), found.end(), type) == found.end())
                    found.push_back(type);
                // The scan resumes after the type, so 女子 inside an already matched 已婚女子 is not
                // found a second time.
                at = end - 1;
                break;
            }
        }
    }
    return found;
}

// A line break follows every paragraph, the last one included, so any non-empty text ends in '\n'.
std::u32string Joined(const Entry& entry) {
    std::u32string text;
    for (const std::u32string& paragraph : entry.paragraphs)
        text += paragraph + U'\n';
    return text;
}

// The terminator is left out. With no 。！？ the whole text is returned, across paragraphs and line
// breaks.
std::u32string FirstSentence(const std::u32string& text) {
    const auto end = std::find_if(text.begin(), text.end(), EndsSentence);
    return std::u32string(text.begin(), end);
}

// Trailing terminators and line breaks are dropped first; then the sentence after the last
// remaining 。！？ is kept. For 甲。乙。\n this trims to 甲。乙 and returns 乙. With no terminator left,
// base() of rend() is begin(), and the whole text is returned.
std::u32string LastSentence(std::u32string text) {
    while (!text.empty() && (EndsSentence(text.back()) || text.back() == U'\n'))
        text.pop_back();
    const auto start = std::find_if(text.rbegin(), text.rend(), EndsSentence).base();
    return std::u32string(start, text.end());
}

// The text is taken by value so that the lucky phrases can be erased from a copy. Each phrase is
// erased at every place it occurs before any caution word is searched for.
bool Cautions(std::u32string text) {
    for (const std::u32string& phrase : LuckyPhrases)
        for (std::size_t at; (at = text.find(phrase)) != std::u32string::npos;)
            text.erase(at, phrase.size());
    return ContainsAny(text, CautionWords);
}

// Rounds half up in integers: 1 of 3 gives (100 + 1) / 3 = 33%, and 2 of 3 gives (200 + 1) / 3 =
// 67%. A whole of 0 gives 0%.
std::string Percent(std::size_t part, std::size_t whole) {
    return std::to_string(whole ? (part * 100 + whole / 2) / whole : 0) + "%";
}

// A share that must stay at or under `maxPercent`: over it, the entries past the limit are
// named, in the dictionary's order.
void AtMost(const std::vector<const Entry*>& having, std::size_t total, long maxPercent,
            const std::string& what, const Reporter& report) {
    // The allowed count is floored: 10% of 25 entries gives 2, so a third entry goes over the
    // limit.
    const auto allowed = std::size_t(maxPercent) * total / 100;
    if (having.size() <= allowed)
        return;
    report(nullptr, Percent(having.size(), total) + " of entries " + what + "; at most " +
                        std::to_string(maxPercent) + "% are wanted");
    // `having` is filled in dictionary order, so the first `allowed` entries go unnamed and only
    // the later ones are reported.
    for (std::size_t i = allowed; i < having.size(); ++i)
        report(having[i], "one of the entries that " + what + ", past the " +
                              std::to_string(maxPercent) + "% share");
}

} // namespace

// Code points of all paragraphs added up; nothing is counted between paragraphs.
std::size_t Length(const Entry& entry) {
    std::size_t length = 0;
    for (const std::u32string& paragraph : entry.paragraphs)
        length += paragraph.size();
    return length;
}

// Encodes each code point in 1 to 4 bytes by its range. U+4E2D, for example, is below 0x10000 and
// becomes E4 B8 AD.
std::string Utf8(const std::u32string& text) {
    std::string out;
    for (char32_t cp : text) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Lengths are counted in code points, not bytes. Each failed rule gives its own report, so one
// entry can draw several.
void CheckEntry(const Entry& entry, const Reporter& report) {
    const std::size_t length = Length(entry);
    if (length < MinLength || length > MaxLength)
        report(&entry, "the interpretation has " + std::to_string(length) + " characters; " +
                           std::to_string(MinLength) + " to " + std::to_string(MaxLength) +
                           " are wanted");
    const std::size_t paragraphs = entry.paragraphs.size();
    if (paragraphs < MinParagraphs || paragraphs > MaxParagraphs)
        report(&entry, std::to_string(paragraphs) + " paragraphs; " +
                           std::to_string(MinParagraphs) + " to " + std::to_string(MaxParagraphs) +
                           " are wanted");
    for (const std::u32string& paragraph : entry.paragraphs)
        if (paragraph.size() > MaxParagraph)
            report(&entry, "a paragraph of " + std::to_string(paragraph.size()) +
                               " characters; at most " + std::to_string(MaxParagraph) +
                               " are wanted");
    const std::u32string text = Joined(entry);
    // Only ASCII punctuation is searched for; the full-width forms are other code points and pass.
    if (text.find_first_of(U",;:!?()\"") != std::u32string::npos)
        report(&entry, "half-width punctuation in Chinese text");
    if (text.find(U"留意休息") != std::u32string::npos)
        report(&entry, "留意休息: the idiom is 注意休息");
}

void CheckReferences(const std::vector<Entry>& entries, const Reporter& report) {
    // The set holds UTF-8, so each quoted name is converted with Utf8 before it is looked up.
    std::set<std::string> titles; // and categories, which a reference may name too
    for (const Entry& entry : entries)
        titles.insert({entry.title, entry.category});
    for (const Entry& entry : entries) {
        const std::u32string text = Joined(entry);
        // The search restarts one past each find, so every 可看 in the entry is checked.
        for (std::size_t at = text.find(U"可看"); at != std::u32string::npos;
             at = text.find(U"可看", at + 1)) {
            // The quoted titles after 可看, up to the closing quote of the last one.
            std::vector<std::u32string> named;
            std::size_t next = at + 2;
            // Reads quoted names that follow one another, allowing one 、 between them. For
            // 可看“醒不过来”“鬼压床”两条 it gathers both names and stops at 两. A “ with no closing ” ends the
            // scan, and that name goes unchecked.
            while (next < text.size() && text[next] == U'“') {
                const std::size_t close = text.find(U'”', next);
                if (close == std::u32string::npos)
                    break;
                // The text strictly between the quotes. An empty pair gives an empty name, which
                // matches no title.
                named.push_back(text.substr(next + 1, close - next - 1));
                next = close + 1;
                if (next < text.size() && text[next] == U'、')
                    ++next;
            }
            for (const std::u32string& title : named)
                if (!titles.count(Utf8(title)))
                    report(&entry, "refers to \"" + Utf8(title) + "\", which is no title");
        }
    }
}

void CheckFigures(const std::vector<Entry>& entries, const Limits& limits, const Reporter& report) {
    struct Tally {
        std::size_t entries = 0, cautions = 0;
    };
    // byCategory is sorted by name; `categories` keeps the order in which categories first appear,
    // for the reports.
    std::map<std::string, Tally> byCategory;
    std::vector<std::string> categories;
    Tally all;
    std::vector<const Entry*> loreOpening, typed, typedEnding;
    std::map<std::u32string, std::vector<const Entry*>> perType;
    for (const Entry& entry : entries) {
        const std::u32string text = Joined(entry);
        // Tested before byCategory[...] on the next line creates the key.
        if (!byCategory.count(entry.category))
            categories.push_back(entry.category);
        for (Tally* tally : {&all, &byCategory[entry.category]}) {
            ++tally->entries;
            // Each entry adds its 0 or 1 both to the book's tally and to its own category's tally.
            tally->cautions += Cautions(text);
        }
        if (ContainsAny(FirstSentence(text), LoreWords))
            loreOpening.push_back(&entry);
        const std::vector<std::u32string> types = TypedReadings(text);
        if (!types.empty())
            typed.push_back(&entry);
        for (const std::u32string& type : types)
            perType[type].push_back(&entry);
        // Here the type and the verb must both lie within the last sentence.
        if (!TypedReadings(LastSentence(text)).empty())
            typedEnding.push_back(&entry);
    }
    // An empty book has no figures, so nothing is reported for it.
    if (entries.empty())
        return;

    // A figure under its minimum: the book's figure, then each category's.
    const auto atLeast = [&](bool met, const std::string& figure, std::string (*of)(const Tally&)) {
        if (met)
            return;
        report(nullptr, figure);
        for (const std::string& category : categories)
            report(nullptr, category + ": " + of(byCategory[category]));
    };
    // Compared by cross-multiplying, so no rounding is involved. With a minimum of 35%, 7 cautions
    // in 20 entries give 700 >= 700 and pass. The default minimum of 0 always passes.
    atLeast(long(all.cautions * 100) >= limits.minCaution * long(all.entries),
            Percent(all.cautions, all.entries) + " of entries carry a caution; at least " +
                std::to_string(limits.minCaution) + "% are wanted",
            [](const Tally& t) { return Percent(t.cautions, t.entries) + " carry a caution"; });

    AtMost(loreOpening, entries.size(), limits.maxLoreOpening, "open by citing old lore", report);
    AtMost(typed, entries.size(), limits.maxTyped, "give a reading for a type of dreamer", report);
    AtMost(typedEnding, entries.size(), limits.maxTypedEnding,
           "end on a reading for a type of dreamer", report);
    // Types are checked in map order, each on its own, and every share counts against all entries.
    for (const auto& [type, having] : perType)
        AtMost(having, entries.size(), limits.maxPerType, "name the dreamer " + Utf8(type), report);
}

} // namespace book
