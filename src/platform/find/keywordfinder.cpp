#include "platform/find/keywordfinder.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include <algorithm>

// The table is in the program's resources, which live in its library.
static void LoadResources() {
    Q_INIT_RESOURCE(pinyin);
}

namespace {

// The pinyin table: every syllable once, and each character's readings as syllable numbers.
// A keyword's Latin letters and digits are syllables of their own, numbered before the
// readings, so that the table never changes once it is loaded.
class TPinyinTable {
public:
    static const TPinyinTable& Instance() {
        static const TPinyinTable table;
        return table;
    }

    // The syllable numbers of the readings of `code`, appended to `out`; false for a
    // character without readings.
    bool Readings(char32_t code, std::vector<std::uint16_t>& out) const {
        const auto at = std::lower_bound(codes_.begin(), codes_.end(), code);
        if (at == codes_.end() || *at != code)
            return false;
        const std::size_t i = std::size_t(at - codes_.begin());
        out.insert(out.end(), readings_.begin() + starts_[i], readings_.begin() + starts_[i + 1]);
        return true;
    }
    // The number of the syllable that a Latin letter (a to z) or a digit stands for.
    static std::uint16_t Letter(char c) {
        return std::uint16_t(c >= 'a' && c <= 'z' ? c - 'a' : 26 + (c - '0'));
    }
    const QByteArray& Syllable(std::uint16_t number) const { return syllables_[number]; }

private:
    // Reads the table's lines ("4E00 yi", "884C xing hang") in any order, with any line
    // endings; a line that is not one is passed over.
    TPinyinTable() {
        for (char c = 'a'; c <= 'z'; ++c)
            Number(QByteArray(1, c));
        for (char c = '0'; c <= '9'; ++c)
            Number(QByteArray(1, c));
        LoadResources();
        QFile file(QStringLiteral(":/pinyin.txt"));
        if (!file.open(QIODevice::ReadOnly))
            return; // no table: keywords match by their text only
        std::vector<std::pair<char32_t, std::vector<std::uint16_t>>> rows;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            bool ok = false;
            const uint code = fields[0].toUInt(&ok, 16);
            if (!ok || fields.size() < 2 || code > 0x10FFFF)
                continue;
            std::vector<std::uint16_t> numbers;
            for (qsizetype i = 1; i < fields.size(); ++i)
                numbers.push_back(Number(fields[i]));
            rows.emplace_back(char32_t(code), std::move(numbers));
        }
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        starts_.push_back(0);
        for (const auto& [code, numbers] : rows) {
            if (!codes_.empty() && codes_.back() == code)
                continue; // a character listed twice: its first line holds
            codes_.push_back(code);
            readings_.insert(readings_.end(), numbers.begin(), numbers.end());
            starts_.push_back(std::uint32_t(readings_.size()));
        }
    }
    std::uint16_t Number(const QByteArray& syllable) {
        const auto it = numbers_.constFind(syllable);
        if (it != numbers_.constEnd())
            return *it;
        syllables_.push_back(syllable);
        return numbers_[syllable] = std::uint16_t(syllables_.size() - 1);
    }

    std::vector<char32_t> codes_; // ascending
    std::vector<std::uint32_t> starts_;
    std::vector<std::uint16_t> readings_;
    std::vector<QByteArray> syllables_;
    QHash<QByteArray, std::uint16_t> numbers_;
};

std::uint32_t LetterBit(char c) {
    return c >= 'a' && c <= 'z' ? 1u << (c - 'a') : 1u << 26; // digits share one bit
}

} // namespace

void TKeywordFinder::SetKeywords(std::vector<QString> keywords) {
    keywords_ = std::move(keywords);
    prepared_ = false;
    searches_.clear();
}

QByteArray TKeywordFinder::PinyinQuery(const QString& text) {
    QString plain = text.toLower().normalized(QString::NormalizationForm_D);
    plain.replace(QStringLiteral("u\u0308"), QStringLiteral("v"));
    QByteArray query;
    for (QChar c : std::as_const(plain)) {
        if (c.isMark() || c.isSpace() || c == u'\'' || c == u'\u2019')
            continue;
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            return {};
        query += char(c.unicode());
    }
    return query;
}

// Splits every keyword into its characters and their readings: a Han character with
// readings in the table by those, a letter or digit by itself; other characters (spaces,
// punctuation) take no part in the pinyin.
void TKeywordFinder::Prepare() {
    const TPinyinTable& table = TPinyinTable::Instance();
    folded_.clear();
    unitStart_.assign(1, 0);
    firstLetters_.clear();
    units_.clear();
    readings_.clear();
    folded_.reserve(keywords_.size());
    for (const QString& keyword : keywords_) {
        const QString folded = keyword.toLower();
        folded_.push_back(folded);
        const std::size_t firstUnit = units_.size();
        for (char32_t code : folded.toUcs4()) {
            const std::size_t before = readings_.size();
            if (!table.Readings(code, readings_) &&
                ((code >= 'a' && code <= 'z') || (code >= '0' && code <= '9')))
                readings_.push_back(TPinyinTable::Letter(char(code)));
            if (readings_.size() != before)
                units_.push_back(std::uint32_t(before));
        }
        std::uint32_t letters = 0;
        if (units_.size() > firstUnit) {
            const std::size_t end =
                units_.size() > firstUnit + 1 ? units_[firstUnit + 1] : readings_.size();
            for (std::size_t r = units_[firstUnit]; r < end; ++r)
                letters |= LetterBit(table.Syllable(readings_[r]).front());
        }
        firstLetters_.push_back(letters);
        unitStart_.push_back(std::uint32_t(units_.size()));
    }
    units_.push_back(std::uint32_t(readings_.size())); // the end of the last unit
    prepared_ = true;
}

// Whether `query` is the start of the keyword's pinyin (Start) or all of it (Whole), by any
// of its characters' readings.
TKeywordFinder::Fit TKeywordFinder::PinyinFit(int keyword, const QByteArray& query) const {
    const TPinyinTable& table = TPinyinTable::Instance();
    const std::uint32_t last = unitStart_[std::size_t(keyword) + 1];
    Fit fit = Fit::None;
    // Depth-first over the readings: (unit, position in the query) pairs still to try.
    std::vector<std::pair<std::uint32_t, qsizetype>> stack{{unitStart_[std::size_t(keyword)], 0}};
    while (!stack.empty()) {
        const auto [unit, at] = stack.back();
        stack.pop_back();
        if (unit == last)
            continue;
        for (std::uint32_t r = units_[unit]; r < units_[unit + 1]; ++r) {
            const QByteArray& syllable = table.Syllable(readings_[r]);
            const qsizetype n = std::min(syllable.size(), query.size() - at);
            if (std::char_traits<char>::compare(syllable.constData(), query.constData() + at,
                                                std::size_t(n)) != 0)
                continue;
            if (at + n == query.size()) { // the query ends inside or at the end of this syllable
                if (n == syllable.size() && unit + 1 == last)
                    return Fit::Whole;
                fit = Fit::Start;
            } else if (n == syllable.size()) {
                stack.emplace_back(unit + 1, at + n);
            }
        }
    }
    return fit;
}

bool TKeywordFinder::Initials(int keyword, const QByteArray& query) const {
    const TPinyinTable& table = TPinyinTable::Instance();
    const std::uint32_t first = unitStart_[std::size_t(keyword)];
    if (qsizetype(unitStart_[std::size_t(keyword) + 1] - first) < query.size())
        return false;
    for (qsizetype i = 0; i < query.size(); ++i) {
        const std::uint32_t unit = first + std::uint32_t(i);
        bool found = false;
        for (std::uint32_t r = units_[unit]; r < units_[unit + 1] && !found; ++r)
            found = table.Syllable(readings_[r]).front() == query[i];
        if (!found)
            return false;
    }
    return true;
}

TKeywordFinder::Fit TKeywordFinder::Match(int keyword, const Search& search) const {
    const QString& folded = folded_[std::size_t(keyword)];
    if (folded == search.folded)
        return Fit::Whole;
    Fit fit = folded.startsWith(search.folded) ? Fit::Start
              : folded.contains(search.folded) ? Fit::Inside
                                               : Fit::None;
    const QByteArray& query = search.pinyin;
    if (fit == Fit::Start || query.isEmpty() ||
        !(firstLetters_[std::size_t(keyword)] & LetterBit(query[0])))
        return fit;
    const Fit pinyin = PinyinFit(keyword, query);
    if (pinyin != Fit::None)
        return pinyin;
    return Initials(keyword, query) ? Fit::Start : fit;
}

const std::vector<int>& TKeywordFinder::Find(const QString& text) {
    if (text.isEmpty())
        return none_;
    if (!prepared_)
        Prepare();
    Search search{text.toLower(), PinyinQuery(text), {}, {}};
    // Every rule matches fewer keywords as the text grows, so a longer text needs only the
    // matches of a search whose text (and pinyin) it starts with. A search without pinyin
    // (" ", "'") matched by the text alone, so it narrows only searches without pinyin.
    const auto narrows = [&search](const Search& earlier) {
        return search.folded.startsWith(earlier.folded) &&
               (search.pinyin.isEmpty() ||
                (!earlier.pinyin.isEmpty() && search.pinyin.startsWith(earlier.pinyin)));
    };
    while (!searches_.empty() && !narrows(searches_.back()))
        searches_.pop_back();
    if (!searches_.empty() && searches_.back().folded == search.folded)
        return searches_.back().ranked;
    std::vector<int> groups[3]; // Whole, Start, Inside
    auto consider = [&](int k) {
        const Fit fit = Match(k, search);
        if (fit == Fit::None)
            return;
        search.matches.push_back(k);
        groups[fit == Fit::Whole ? 0 : fit == Fit::Start ? 1 : 2].push_back(k);
    };
    if (searches_.empty()) {
        for (int k = 0; k < int(keywords_.size()); ++k)
            consider(k);
    } else {
        for (int k : searches_.back().matches)
            consider(k);
    }
    search.ranked.reserve(search.matches.size());
    for (const std::vector<int>& group : groups)
        search.ranked.insert(search.ranked.end(), group.begin(), group.end());
    searches_.push_back(std::move(search));
    return searches_.back().ranked;
}
