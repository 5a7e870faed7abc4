// GitGraph.cpp - reading a git graph into branches and commits and placing them on their lanes.
#include "diagrams/gitgraph/GitGraph.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cwchar>
#include <cwctype>

#include "diagrams/DiagramText.h"
#include "document/Document.h"

namespace {

// The name at the start of a statement's rest: up to the first space or tab.
std::wstring LeadingName(const std::wstring& rest) { return rest.substr(0, rest.find_first_of(L" \t")); }

int ReadOrder(const std::wstring& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    int64_t v = 0;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') v = std::min<int64_t>(v * 10 + (text[i++] - L'0'), INT_MAX);
    return int(negative ? -v : v);
}

}  // namespace

GitGraph::GitGraph() {
    branches.push_back(GitBranch{L"main", -1, -1, -1, 0});
    branchByName[L"main"] = 0;
}

std::wstring GetOptionValue(const std::wstring& line, const std::wstring& key) {
    std::wstring needle = key + L":";
    size_t pos = line.find(needle);
    while (pos != std::wstring::npos && pos > 0 && !iswspace(line[pos - 1])) pos = line.find(needle, pos + 1);
    if (pos == std::wstring::npos) return std::wstring();
    size_t i = pos + needle.size();
    while (i < line.size() && iswspace(line[i])) ++i;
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
    c.id = forcedId ? *forcedId : GetOptionValue(line, L"id");
    c.tag = GetOptionValue(line, L"tag");
    std::wstring type = ToLowerCopy(GetOptionValue(line, L"type"));
    c.type = type == L"reverse" ? GitCommitType::Reverse
             : type == L"highlight" ? GitCommitType::Highlight
                                    : GitCommitType::Normal;
    GitBranch& branch = graph.branches[size_t(graph.currentBranch)];
    c.branch = graph.currentBranch;
    c.parent = branch.head >= 0 ? branch.head : branch.forkCommit;
    c.mergeParent = isMerge ? mergeParent : -1;
    c.isMerge = isMerge;
    if (c.id.empty()) {
        uint32_t n = uint32_t(graph.commits.size());
        wchar_t buffer[32];
        std::swprintf(buffer, 32, L"%u-%07x", n, (12345u - n * 1640531535u) >> 4);
        c.id = buffer;
    }
    branch.head = int(graph.commits.size());
    graph.commits.push_back(std::move(c));
}

bool ReadGitGraph(const std::vector<std::wstring>& lines, GitGraph& graph) {
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::wstring& line = lines[i];
        std::wstring lower = ToLowerCopy(line);
        if (StartsWithKeyword(lower, L"commit")) {
            AddGitCommit(graph, line, false, -1, nullptr);
        } else if (StartsWithKeyword(lower, L"branch")) {
            std::wstring rest = TrimWhitespace(line.substr(6));
            std::wstring name = LeadingName(rest);
            if (name.size() > 1 && name.front() == L'"' && name.back() == L'"') name = name.substr(1, name.size() - 2);
            int found = FindGitBranch(graph, name);
            if (found >= 0) {
                graph.currentBranch = found;
                continue;
            }
            std::wstring order = GetOptionValue(rest, L"order");
            GitBranch b;
            b.name = name;
            b.order = order.empty() ? -1 : ReadOrder(order);
            // A branch made from one that has no commit yet starts where that one started.
            const GitBranch& from = graph.branches[size_t(graph.currentBranch)];
            b.forkCommit = from.head >= 0 ? from.head : from.forkCommit;
            graph.currentBranch = int(graph.branches.size());
            graph.branchByName[name] = graph.currentBranch;
            graph.branches.push_back(std::move(b));
            if (graph.branches.size() > kGitMaxBranches) return false;  // no picture: stop reading
        } else if (StartsWithKeyword(lower, L"checkout") || StartsWithKeyword(lower, L"switch")) {
            int found = FindGitBranch(graph, TrimWhitespace(line.substr(lower[0] == L'c' ? 8 : 6)));
            if (found >= 0) graph.currentBranch = found;
        } else if (StartsWithKeyword(lower, L"merge")) {
            std::wstring rest = TrimWhitespace(line.substr(5));
            int found = FindGitBranch(graph, LeadingName(rest));
            if (found >= 0) AddGitCommit(graph, rest, true, graph.branches[size_t(found)].head, nullptr);
        } else if (StartsWithKeyword(lower, L"cherry-pick")) {
            std::wstring id = L"cherry-pick:" + GetOptionValue(line, L"id");
            AddGitCommit(graph, line, false, -1, &id);
        }
        if (graph.commits.size() > kGitMaxCommits) return false;  // no picture: stop reading
    }
    return !graph.commits.empty();
}

void LayoutGitGraph(GitGraph& graph, const ChartMeasure& measure) {
    std::vector<size_t> rest;
    for (size_t b = 1; b < graph.branches.size(); ++b) rest.push_back(b);
    auto key = [&](size_t b) { return graph.branches[b].order < 0 ? 1000000 : graph.branches[b].order; };
    std::stable_sort(rest.begin(), rest.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
    graph.branches[0].row = 0;
    for (size_t r = 0; r < rest.size(); ++r) graph.branches[rest[r]].row = int(r + 1);

    double widestName = 0, widestId = 0;
    for (const GitBranch& b : graph.branches) widestName = std::max(widestName, measure(b.name, ChartFont::Bold, 0).width);
    for (const GitCommit& c : graph.commits) widestId = std::max(widestId, measure(c.id, ChartFont::Small, 0).width);
    graph.labelWidth = widestName + 26;
    graph.commitStep = std::max(70.0, widestId + 18);
    for (size_t k = 0; k < graph.commits.size(); ++k) {
        GitCommit& c = graph.commits[k];
        c.x = graph.labelWidth + 36 + double(k) * graph.commitStep;
        c.y = graph.branches[size_t(c.branch)].row * kGitLaneHeight + 30;
    }
    graph.width = graph.labelWidth + 36 + double(graph.commits.size()) * graph.commitStep;
    graph.height = double(graph.branches.size() - 1) * kGitLaneHeight + 30 + 48;
}
