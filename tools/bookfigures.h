// The figures by which the dictionary reads as one careful book rather than one template:
// how many entries warn where the tradition warns, how many open by citing old lore, and
// how often they fall back on readings for types of dreamer. Length is no figure of the
// book: each entry is as long as its subject needs, within its bounds, and the subjects
// readers look up most are long enough to tell the situations they remember.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace book {

// One entry as a reader sees it: its paragraphs without markup.
struct Entry {
    std::string category;
    std::string title;
    std::vector<std::u32string> paragraphs;
};

// The limits of the figures; a limit left at its default checks nothing.
struct Limits {
    long minCaution = 0;       // percent of entries that carry a caution
    long maxLoreOpening = 100; // percent of entries whose first sentence cites old lore
    long maxTyped = 100;       // percent of entries with a reading for a type of dreamer
    long maxPerType = 100;     // percent of entries that name one type of dreamer
    long maxTypedEnding = 100; // percent of entries whose last sentence is such a reading
};

inline constexpr std::size_t MinLength = 100, MaxLength = 800;
// Characters at least of an entry on a subject that readers look up most.
inline constexpr std::size_t MinLookedUp = 300;
inline constexpr std::size_t MinParagraphs = 2, MaxParagraphs = 5, MaxParagraph = 120;

// Reports a fault: the entry it is about (null for the book as a whole) and what is wrong.
using Reporter = std::function<void(const Entry* entry, const std::string& what)>;

// UTF-8 of a text of code points.
std::string Utf8(const std::u32string& text);
// Characters of an entry.
std::size_t Length(const Entry& entry);

// The rules every entry keeps: its length, its paragraphs, its punctuation and idioms.
void CheckEntry(const Entry& entry, const Reporter& report);
// Cross-references ("可看“掉下”一条", "可看“醒不过来”“鬼压床”两条") name titles or
// categories of the book.
void CheckReferences(const std::vector<Entry>& entries, const Reporter& report);
// The book's figures. A share over its limit names the entries past the limit; a figure
// under its minimum gives the figure of each category.
void CheckFigures(const std::vector<Entry>& entries, const Limits& limits, const Reporter& report);

} // namespace book
