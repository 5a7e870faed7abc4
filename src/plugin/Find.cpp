// Find.cpp - the search matcher and ViewerState::SearchText, Lister's find in the preview and the source
// view.
#include "plugin/Find.h"

#include <algorithm>
#include <cwctype>

#include "plugin/ViewerState.h"

namespace {

// Folding maps each character to exactly one character, so the folded pattern and the text keep
// their lengths and every offset found in one is valid in the other.
wchar_t Fold(wchar_t c, bool matchCase) { return matchCase ? c : wchar_t(std::towlower(wint_t(c))); }

// table[k] = the length of the longest proper border of the first k + 1 characters.
std::vector<int> FailureTable(const std::wstring& p) {
    // Entry 0 stays 0 because a single character has no proper border. An empty pattern gives an
    // empty table.
    std::vector<int> table(p.size(), 0);
    int k = 0;
    for (size_t i = 1; i < p.size(); ++i) {
        while (k > 0 && p[i] != p[size_t(k)]) k = table[size_t(k - 1)];
        if (p[i] == p[size_t(k)]) ++k;
        table[i] = k;
    }
    return table;
}

}  // namespace

bool IsFindWordChar(wchar_t c) { return c == L'_' || std::iswalnum(wint_t(c)) != 0; }

SearchMatcher::SearchMatcher(const std::wstring& text, int flags, const std::vector<int>* textBreakFeeds)
    : matchCase((flags & FindFlag::MatchCase) != 0), wholeWords((flags & FindFlag::WholeWords) != 0) {
    pattern.reserve(text.size());
    // The pattern is folded once here, so each comparison folds only the text's side, in At.
    for (wchar_t c : text) pattern.push_back(Fold(c, matchCase));
    // A pattern without a space or a line feed matches neither at a break, whichever it reads as.
    if (textBreakFeeds && !textBreakFeeds->empty() && pattern.find_first_of(L" \n") != std::wstring::npos)
        breakFeeds = textBreakFeeds;
    forward = FailureTable(pattern);
    std::wstring reversed(pattern.rbegin(), pattern.rend());
    // FindBackward scans the text from right to left and reads the pattern from its end, so it
    // needs the border table of the reversed pattern.
    backward = FailureTable(reversed);
}

wchar_t SearchMatcher::At(const std::wstring& text, size_t i) const {
    const wchar_t c = text[i];
    // binary_search relies on breakFeeds being ascending. A listed line feed becomes a space, so
    // it can only match a space of the pattern.
    if (c == L'\n' && breakFeeds && std::binary_search(breakFeeds->begin(), breakFeeds->end(), (long long)i))
        return L' ';
    return Fold(c, matchCase);
}

bool SearchMatcher::MatchesAt(const std::wstring& text, size_t p) const {
    const size_t n = pattern.size();
    // An empty pattern never matches, and neither does a position too close to the end of the text
    // to hold all n characters.
    if (n == 0 || p > text.size() || text.size() - p < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (At(text, p + i) != pattern[i]) return false;
    if (!wholeWords) return true;
    // The word edges are tested on the raw text rather than through At.
    if (p > 0 && IsFindWordChar(text[p - 1])) return false;
    if (p + n < text.size() && IsFindWordChar(text[p + n])) return false;
    return true;
}

long long SearchMatcher::FindForward(const std::wstring& text, size_t from) const {
    const size_t n = pattern.size();
    if (n == 0) return -1;
    size_t k = 0;
    for (size_t i = from; i < text.size(); ++i) {
        const wchar_t c = At(text, i);
        while (k > 0 && c != pattern[k]) k = size_t(forward[k - 1]);
        if (c == pattern[k]) ++k;
        if (k == n) {
            // A match ending at i covers i + 1 - n .. i. For example, n = 3 ending at i = 5 starts
            // at 3.
            const size_t start = i + 1 - n;
            // The characters already match; only the word edges are left to check.
            if (MatchesAt(text, start)) return (long long)start;
            // After a hit rejected at the word edges, the scan continues from its border, so
            // overlapping candidates are still tried; in "aaa", "aa" is tried at 0 and then at 1.
            k = size_t(forward[k - 1]);
        }
    }
    return -1;
}

long long SearchMatcher::FindBackward(const std::wstring& text, long long from) const {
    const long long n = (long long)pattern.size();
    if (n == 0 || from < 0) return -1;
    // This is the last character that a match starting at from could use, clipped to the end of
    // the text. For from = 10 and n = 4, i starts at 13. Since any match completed here starts at
    // i ≤ from, the first completion is the latest such start.
    long long i = std::min<long long>(from + n - 1, (long long)text.size() - 1);
    size_t k = 0;
    for (; i >= 0; --i) {
        const wchar_t c = At(text, size_t(i));
        while (k > 0 && c != pattern[size_t(n) - 1 - k]) k = size_t(backward[k - 1]);
        if (c == pattern[size_t(n) - 1 - k]) ++k;
        if ((long long)k == n) {
            if (MatchesAt(text, size_t(i))) return i;
            k = size_t(backward[k - 1]);
        }
    }
    return -1;
}

long long FindInText(const std::wstring& text, const std::wstring& pattern, int flags, int anchor, int caret,
                     const std::vector<int>* breakFeeds) {
    if (pattern.empty()) return -1;
    const long long length = (long long)text.size();
    // Both ends of the selection are clamped into 0..length before they are used.
    const long long a = std::max(0LL, std::min<long long>(anchor, length));
    const long long c = std::max(0LL, std::min<long long>(caret, length));
    const long long n = (long long)pattern.size();
    const bool first = (flags & FindFlag::First) != 0;
    SearchMatcher matcher(pattern, flags, breakFeeds);
    // A backward search looks for a match that ends at or before the selection's start. For a
    // selection 10..14 and n = 4, from = 6. A negative from yields -1.
    if (flags & FindFlag::Backwards) return matcher.FindBackward(text, (first ? length : std::min(a, c)) - n);
    // A forward search starts at the selection's far end, so repeating it steps past the previous
    // hit.
    const long long from = first ? 0 : std::max(a, c);
    if (from + n > length) return -1;
    return matcher.FindForward(text, size_t(from));
}

bool ViewerState::SearchText(const std::wstring& pattern, int flags) {
    const long long found = FindInText(layout.text, pattern, flags, selAnchor, caret, &layout.breakFeeds);
    if (found < 0) return false;
    selAnchor = int(found);
    // Because folding keeps the length, the hit spans exactly pattern.size() characters.
    caret = int(found + (long long)pattern.size());
    // The start of the hit is scrolled into view before the selection is repainted.
    ScrollRectIntoView(layout.OffsetRect(selAnchor));
    RepaintDocument();
    return true;
}
