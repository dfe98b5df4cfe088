// Finds dream keywords by what a person types, with or without a Chinese input method. A
// keyword matches a text when:
//   - it contains the text, Latin letter case ignored;
//   - or the text is the start of its pinyin, or its whole pinyin, with or without tone
//     marks and spaces ("she" and "shé chán" find 蛇缠身);
//   - or the text is the initials of its first syllables ("scs" finds 蛇缠身).
// The best matches come first: the keyword that is the text, or whose whole pinyin it is;
// then the keywords that start with it, by their text, pinyin or initials; then the rest.
// Each group keeps the keywords' order.
// A character with several readings matches by any of them; a character without a reading
// in the table matches by itself only. The readings come from resources/pinyin.txt (made by
// tools/mkpinyin.py), read when the first search needs them.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class TKeywordFinder {
public:
    // The keywords to search, in the order in which matches are reported. Prepares nothing.
    void SetKeywords(std::vector<QString> keywords);
    // The positions in the keyword list of the keywords that match `text`, best first (see
    // above); none for an empty text. Typing on after an earlier search only narrows that
    // search's result, and going back reuses it.
    const std::vector<int>& Find(const QString& text);

    // `text` as the pinyin rules compare it: lower case, without tone marks, spaces and
    // apostrophes, "v" for "ü"; empty when it holds anything but letters and digits.
    static QByteArray PinyinQuery(const QString& text);

private:
    struct Search {
        QString folded;
        QByteArray pinyin;
        std::vector<int> matches; // in the keywords' order, for narrowing
        std::vector<int> ranked;  // best first
    };
    // How well a keyword matches: not at all, somewhere inside, at its start, in whole.
    enum class Fit { None, Inside, Start, Whole };
    void Prepare();
    Fit Match(int keyword, const Search& search) const;
    Fit PinyinFit(int keyword, const QByteArray& query) const;
    bool Initials(int keyword, const QByteArray& query) const;

    std::vector<QString> keywords_;
    bool prepared_ = false;
    // Per keyword: its text in lower case, the range of its characters in units_, and the
    // letters that its first character's readings start with (bit 0 for "a").
    std::vector<QString> folded_;
    std::vector<std::uint32_t> unitStart_; // keyword k's units are [unitStart_[k], [k + 1])
    std::vector<std::uint32_t> firstLetters_;
    // Per character of a keyword: its readings, as ranges of syllable numbers.
    std::vector<std::uint32_t> units_; // start in readings_; a unit's end is the next's start
    std::vector<std::uint16_t> readings_;
    std::vector<Search> searches_; // the searches typed so far, each narrowing the last
    std::vector<int> none_;
};
