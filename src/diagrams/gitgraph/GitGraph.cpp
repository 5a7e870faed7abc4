// GitGraph.cpp - reading a git graph into branches and commits and placing them on their lanes.
#include "diagrams/gitgraph/GitGraph.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <string_view>
#include <utility>

#include "diagrams/DiagramText.h"
#include "document/Document.h"

namespace {

// The name at the start of a statement's rest: up to the first space or tab.
std::wstring LeadingName(const std::wstring& rest) { return rest.substr(0, rest.find_first_of(L" \t")); }

// Reads an optional sign and then digits, stopping at the first other character, and clamps the
// magnitude at INT_MAX: "12abc" gives 12, "-" gives 0, and a string of eleven nines gives INT_MAX.
int ReadOrder(const std::wstring& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    int64_t v = 0;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') v = std::min<int64_t>(v * 10 + (text[i++] - L'0'), INT_MAX);
    return int(negative ? -v : v);
}

// The value of the setting `key` at text[at] (where the key stands, possibly quoted): behind a ':' a quoted
// value, or one that runs to the line's end in front matter and to the next ',', '}' or white space in a
// directive. Empty when no ':' follows the key.
std::wstring SettingValue(const std::wstring& text, size_t at, size_t keyLength, size_t end, bool frontMatter) {
    size_t i = at + keyLength;
    // Steps over the closing quote of a quoted key, as in "mainBranchName": "x".
    if (i < end && (text[i] == L'"' || text[i] == L'\'')) ++i;
    while (i < end && (text[i] == L' ' || text[i] == L'\t')) ++i;
    if (i >= end || text[i] != L':') return std::wstring();
    ++i;
    while (i < end && iswspace(text[i])) ++i;
    if (i < end && (text[i] == L'"' || text[i] == L'\'')) {
        // A quoted value must close with the same quote character before end; an unclosed one
        // gives an empty value.
        const size_t close = text.find(text[i], i + 1);
        if (close == std::wstring::npos || close >= end) return std::wstring();
        return text.substr(i + 1, close - i - 1);
    }
    size_t stop = i;
    // In front matter, mainBranchName: release 1 yields "release 1". In a directive, an unquoted
    // value stops at a space, comma or brace, so mainBranchName:trunk} yields "trunk".
    if (frontMatter)
        while (stop < end && text[stop] != L'\n') ++stop;
    else
        while (stop < end && !iswspace(text[stop]) && text[stop] != L',' && text[stop] != L'}') ++stop;
    return text.substr(i, stop - i);
}

}  // namespace

// Collects the regions that may hold settings, then reads every occurrence of the key in them. A
// later non-empty value overwrites an earlier one, so the last one wins, and the name falls back
// to "main".
std::wstring GitMainBranchName(const std::wstring& source) {
    static const std::wstring kKey = L"mainBranchName";
    std::wstring name;
    // Where the setting may stand: each init directive at the start of a line, and the front matter.
    struct Region {
        size_t from, to;
        bool frontMatter;
    };
    std::vector<Region> regions;
    // A directive line is taken only when some "}%%" stands after its start; this also guarantees
    // that the search for its own close succeeds.
    const size_t lastClose = source.rfind(L"}%%");
    bool firstLine = true;
    // Blank lines are skipped without clearing firstLine, so a front matter fence after leading
    // blank lines still counts as the first line.
    for (size_t start = 0; start < source.size();) {
        size_t end = source.find(L'\n', start);
        if (end == std::wstring::npos) end = source.size();
        size_t lead = start;
        while (lead < end && iswspace(source[lead])) ++lead;
        if (lead == end) {
            start = end + 1;
            continue;
        }
        if (firstLine && TrimWhitespace(source.substr(lead, end - lead)) == L"---") {
            // The front matter region runs from the end of the opening fence to the next line that
            // starts with "---", or to the end of the source when no closing fence exists;
            // scanning resumes after the closing line.
            size_t close = source.find(L"\n---", end);
            close = close == std::wstring::npos ? source.size() : close;
            regions.push_back({end, close, true});
            end = close == source.size() ? close : source.find(L'\n', close + 1);
            if (end == std::wstring::npos) end = source.size();
        } else if (source.compare(lead, 3, L"%%{") == 0 && lastClose != std::wstring::npos && lastClose > lead) {
            const size_t close = source.find(L"}%%", lead + 2);
            // A directive may span several lines; its region ends at its first "}%%", and scanning
            // continues after the line that holds it.
            regions.push_back({lead, close, false});
            end = source.find(L'\n', close);
            if (end == std::wstring::npos) end = source.size();
        }
        firstLine = false;
        start = end + 1;
    }
    for (const Region& r : regions) {
        const std::wstring_view region = std::wstring_view(source).substr(r.from, r.to - r.from);
        for (size_t at = region.find(kKey); at != std::wstring_view::npos; at = region.find(kKey, at + 1)) {
            std::wstring value = TrimWhitespace(SettingValue(source, r.from + at, kKey.size(), r.to, r.frontMatter));
            if (!value.empty()) name = std::move(value);
        }
    }
    return name.empty() ? L"main" : name;
}

GitGraph::GitGraph(const std::wstring& mainBranchName) {
    // Branch 0 is always the main branch, and the name map points to it, so FindGitBranch finds it
    // like any other branch.
    branches.push_back(GitBranch{mainBranchName, -1, -1, -1, 0});
    branchByName[mainBranchName] = 0;
}

std::wstring GetOptionValue(const std::wstring& line, const std::wstring& key) {
    std::wstring needle = key + L":";
    size_t pos = line.find(needle);
    while (pos != std::wstring::npos && pos > 0 && !iswspace(line[pos - 1])) pos = line.find(needle, pos + 1);
    if (pos == std::wstring::npos) return std::wstring();
    size_t i = pos + needle.size();
    while (i < line.size() && iswspace(line[i])) ++i;
    // A quoted value runs to the closing quote, or to the line's end when there is none; an
    // unquoted value runs to the next white space. For example, commit id: "a b" tag: v1 gives the
    // id "a b" and the tag "v1".
    if (i < line.size() && line[i] == L'"') {
        size_t close = line.find(L'"', i + 1);
        return line.substr(i + 1, close == std::wstring::npos ? close : close - i - 1);
    }
    size_t end = i;
    while (end < line.size() && !iswspace(line[end])) ++end;
    return line.substr(i, end - i);
}

int FindGitBranch(const GitGraph& graph, const std::wstring& name) {
    auto it = graph.branchByName.find(name);
    return it == graph.branchByName.end() ? -1 : it->second;
}

void AddGitCommit(GitGraph& graph, const std::wstring& line, bool isMerge, int mergeParent,
                  const std::wstring* forcedId) {
    GitCommit c;
    // The type is matched without regard to case, and an unknown or missing type gives Normal.
    c.id = forcedId ? *forcedId : GetOptionValue(line, L"id");
    c.tag = GetOptionValue(line, L"tag");
    std::wstring type = ToLowerCopy(GetOptionValue(line, L"type"));
    c.type = type == L"reverse" ? GitCommitType::Reverse
             : type == L"highlight" ? GitCommitType::Highlight
                                    : GitCommitType::Normal;
    // This reference stays valid across the push_back below, because only commits grows here.
    GitBranch& branch = graph.branches[size_t(graph.currentBranch)];
    c.branch = graph.currentBranch;
    // A branch's first commit hangs from the commit that the branch was made from, which is -1 for
    // main's first commit.
    c.parent = branch.head >= 0 ? branch.head : branch.forkCommit;
    c.mergeParent = isMerge ? mergeParent : -1;
    c.isMerge = isMerge;
    if (c.id.empty()) {
        uint32_t n = uint32_t(graph.commits.size());
        wchar_t buffer[32];
        // With no id given, the id is the commit's index followed by at least 7 hex digits
        // computed from that index with wrapping unsigned arithmetic; the index prefix keeps
        // generated ids distinct from one another.
        std::swprintf(buffer, 32, L"%u-%07x", n, (12345u - n * 1640531535u) >> 4);
        c.id = buffer;
    }
    // The new commit becomes the branch's head, so the next commit on this branch takes it as its
    // parent.
    branch.head = int(graph.commits.size());
    graph.commits.push_back(std::move(c));
}

bool ReadGitGraph(const std::vector<std::wstring>& lines, GitGraph& graph) {
    if (!lines.empty()) {
        // "gitGraph TB:", "gitGraph BT:", "gitGraph LR:"; the colon may stand behind the word or alone.
        std::wstring header = ToLowerCopy(lines[0]);
        const size_t blank = header.find_first_of(L" \t");
        std::wstring word = blank == std::wstring::npos ? std::wstring() : TrimWhitespace(header.substr(blank + 1));
        while (!word.empty() && (word.back() == L':' || iswspace(word.back()))) word.pop_back();
        // For example, "gitGraph TB:" becomes "gitgraph tb:" and then the word "tb", which gives
        // 'D'; LR and any other word leave the direction unchanged.
        if (word == L"tb" || word == L"td") graph.direction = L'D';
        else if (word == L"bt") graph.direction = L'U';
    }
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::wstring& line = lines[i];
        std::wstring lower = ToLowerCopy(line);
        // Keywords are matched in the lowercased copy, while names and options are read from the
        // original line so that their case is kept.
        if (StartsWithKeyword(lower, L"commit")) {
            AddGitCommit(graph, line, false, -1, nullptr);
        } else if (StartsWithKeyword(lower, L"branch")) {
            std::wstring rest = TrimWhitespace(line.substr(6));
            std::wstring name = LeadingName(rest);
            if (name.size() > 1 && name.front() == L'"' && name.back() == L'"') name = name.substr(1, name.size() - 2);
            int found = FindGitBranch(graph, name);
            // Naming an existing branch only switches to it, like checkout; its order option is
            // ignored.
            if (found >= 0) {
                graph.currentBranch = found;
                continue;
            }
            std::wstring order = GetOptionValue(rest, L"order");
            GitBranch b;
            b.name = name;
            // A written negative order counts the same as no order, because the layout treats
            // every order below 0 as missing.
            b.order = order.empty() ? -1 : ReadOrder(order);
            // A branch made from one that has no commit yet starts where that one started.
            const GitBranch& from = graph.branches[size_t(graph.currentBranch)];
            b.forkCommit = from.head >= 0 ? from.head : from.forkCommit;
            graph.currentBranch = int(graph.branches.size());
            graph.branchByName[name] = graph.currentBranch;
            graph.branches.push_back(std::move(b));
            // The limit is checked after the branch is added, and reading stops at once with no
            // picture.
            if (graph.branches.size() > kGitMaxBranches) return false;  // no picture: stop reading
        } else if (StartsWithKeyword(lower, L"checkout") || StartsWithKeyword(lower, L"switch")) {
            // "checkout" is 8 characters long and "switch" is 6; the whole trimmed rest is the
            // name, and an unknown name leaves the current branch unchanged.
            int found = FindGitBranch(graph, TrimWhitespace(line.substr(lower[0] == L'c' ? 8 : 6)));
            if (found >= 0) graph.currentBranch = found;
        } else if (StartsWithKeyword(lower, L"merge")) {
            std::wstring rest = TrimWhitespace(line.substr(5));
            int found = FindGitBranch(graph, LeadingName(rest));
            // A branch merged into itself joins nothing: no commit is drawn for it.
            if (found >= 0 && found != graph.currentBranch)
                AddGitCommit(graph, rest, true, graph.branches[size_t(found)].head, nullptr);
        } else if (StartsWithKeyword(lower, L"cherry-pick")) {
            // The id is always non-empty, so no generated id replaces it; with no id option it is
            // just the prefix. Tag and type are read from the line as usual.
            std::wstring id = L"cherry-pick:" + GetOptionValue(line, L"id");
            AddGitCommit(graph, line, false, -1, &id);
        }
        if (graph.commits.size() > kGitMaxCommits) return false;  // no picture: stop reading
    }
    // A graph that has branches but no commit makes no picture.
    return !graph.commits.empty();
}

void LayoutGitGraph(GitGraph& graph, const ChartMeasure& measure) {
    std::vector<size_t> rest;
    for (size_t b = 1; b < graph.branches.size(); ++b) rest.push_back(b);
    // Main stays on row 0. The other branches are sorted by order, with unordered ones keyed at
    // 1000000, and the stable sort keeps creation order on ties. For example, dev with order 2,
    // feat with no order and fix with order 1 give fix row 1, dev row 2 and feat row 3.
    auto key = [&](size_t b) { return graph.branches[b].order < 0 ? 1000000 : graph.branches[b].order; };
    std::stable_sort(rest.begin(), rest.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
    graph.branches[0].row = 0;
    for (size_t r = 0; r < rest.size(); ++r) graph.branches[rest[r]].row = int(r + 1);

    double widestName = 0, widestId = 0;
    for (const GitBranch& b : graph.branches) widestName = std::max(widestName, measure(b.name, ChartFont::Bold, 0).width);
    for (const GitCommit& c : graph.commits) widestId = std::max(widestId, measure(c.id, ChartFont::Small, 0).width);
    graph.labelWidth = widestName + 26;
    if (!graph.Upright()) {
        graph.laneStep = kGitLaneHeight;
        graph.firstLane = 30;
        // In the horizontal layout, each commit gets its own column in source order. With a widest
        // id of 80, the step is 98, and commit 2 stands at labelWidth + 36 + 196.
        graph.commitStep = std::max(70.0, widestId + 18);
        for (size_t k = 0; k < graph.commits.size(); ++k) {
            GitCommit& c = graph.commits[k];
            c.x = graph.labelWidth + 36 + double(k) * graph.commitStep;
            c.y = graph.branches[size_t(c.branch)].row * kGitLaneHeight + 30;
        }
        graph.width = graph.labelWidth + 36 + double(graph.commits.size()) * graph.commitStep;
        graph.height = double(graph.branches.size() - 1) * kGitLaneHeight + 30 + 48;
        return;
    }
    // Upright lanes side by side, each with its name above it (below it from bottom to top); a commit's id
    // stands right of its dot and its tag left of it, so the lanes are as far apart as the widest of these.
    double widestTag = 0;
    for (const GitCommit& c : graph.commits)
        if (!c.tag.empty()) widestTag = std::max(widestTag, measure(c.tag, ChartFont::Small, 0).width + 12);
    const double idRoom = 9 + 5 + widestId;          // from the lane to the end of an id
    const double tagRoom = widestTag > 0 ? 9 + 5 + widestTag : 0;  // from the lane to the start of a tag
    // For example, a widest id of 60 and a widest tag of 40 give idRoom 74 and tagRoom 54, so the
    // lanes are at least 140 apart.
    graph.laneStep = std::max({kGitLaneHeight, graph.labelWidth + 12, idRoom + tagRoom + 12});
    graph.commitStep = 50;
    // The first lane leaves room on its left for half a branch name or for a whole tag, whichever
    // is wider.
    const double firstLane = std::max(graph.labelWidth / 2, tagRoom);
    graph.firstLane = firstLane;
    const double rows = double(graph.commits.size());
    graph.width = firstLane + double(graph.branches.size() - 1) * graph.laneStep + std::max(graph.labelWidth / 2, idRoom);
    // The height is a 28 px band for names, a 36 px gap, one commitStep between successive
    // commits, and 30 px below the last commit.
    graph.height = 28 + 36 + (rows - 1) * graph.commitStep + 30;
    const bool down = graph.direction == L'D';
    // Top to bottom puts the names at the top; any other upright direction puts them at the bottom
    // and mirrors each commit's distance from that band.
    graph.labelTop = down ? 0 : graph.height - 28;
    graph.labelBottom = graph.labelTop + 28;
    for (size_t k = 0; k < graph.commits.size(); ++k) {
        GitCommit& c = graph.commits[k];
        c.x = firstLane + graph.branches[size_t(c.branch)].row * graph.laneStep;
        const double fromLabels = 28 + 36 + double(k) * graph.commitStep;
        c.y = down ? fromLabels : graph.height - fromLabels;
    }
}
