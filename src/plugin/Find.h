// Find.h - Lister's find over the plain text of what is shown: the flags of a search, and the matcher
// that finds the pattern forwards or backwards from a position, exactly or ignoring case character by
// character, optionally as a whole word. ViewerState::SearchText (Find.cpp) selects and reveals the hit.
//
// A space of the pattern also matches the line feed of a hard line break, which the reader sees as the
// space between the words on either side of it; other line feeds (paragraph ends) match only themselves.
//
// The matcher scans with a failure table over the folded pattern, so a search costs time linear in the
// text and the pattern whatever both hold.
#pragma once

#include <string>
#include <vector>

// Flags of ListSearchTextW.
namespace FindFlag {
constexpr int First = 1;  // from the start, or from the end when searching backwards
constexpr int MatchCase = 2;
constexpr int WholeWords = 4;
constexpr int Backwards = 8;
}  // namespace FindFlag

// A letter or digit of the standard wide-character classification, or "_".
bool IsFindWordChar(wchar_t c);

// The pattern with match case and whole words fixed for one search.
struct SearchMatcher {
    std::wstring pattern;  // folded to lower case unless matchCase
    bool matchCase = false;
    bool wholeWords = false;
    std::vector<int> forward;   // failure table of the pattern
    std::vector<int> backward;  // failure table of the reversed pattern
    // The offsets of the hard breaks' line feeds in the text searched, ascending, each read as a space;
    // null when the pattern could match at none of them.
    const std::vector<int>* breakFeeds = nullptr;

    SearchMatcher(const std::wstring& text, int flags, const std::vector<int>* textBreakFeeds = nullptr);
    // The character i of the text as the pattern is compared with it: folded, a hard break's line feed a space.
    wchar_t At(const std::wstring& text, size_t i) const;
    // Whether the pattern matches at position p of the text.
    bool MatchesAt(const std::wstring& text, size_t p) const;
    // The first match starting at or after from; -1 when none.
    long long FindForward(const std::wstring& text, size_t from) const;
    // The last match starting at or before from; -1 when none.
    long long FindBackward(const std::wstring& text, long long from) const;
};

// Where a search with these flags finds the pattern, given the selection's ends: -1 when it finds nothing.
// breakFeeds: the offsets of the text's hard-break line feeds, ascending (Layout::breakFeeds), or null.
long long FindInText(const std::wstring& text, const std::wstring& pattern, int flags, int anchor, int caret,
                     const std::vector<int>* breakFeeds = nullptr);
