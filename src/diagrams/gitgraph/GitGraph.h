// GitGraph.h - git graphs of the Mermaid diagram language: the reader (commit, branch, checkout or switch,
// merge, cherry-pick), the lanes and commit positions, and (on Windows) the drawing.
#pragma once

#include <cstddef>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "diagrams/Chart.h"

enum class GitCommitType { Normal = 0, Reverse = 1, Highlight = 2 };

struct GitBranch {
    std::wstring name;
    int order = -1;       // the "order" option of its branch statement, -1 when none
    int forkCommit = -1;  // head of the branch that was current when it was made, else that one's fork commit
    int head = -1;        // its latest commit
    int row = 0;          // its lane, 0 at the top
};

struct GitCommit {
    std::wstring id;
    std::wstring tag;
    int branch = 0;
    GitCommitType type = GitCommitType::Normal;
    int parent = -1;       // the branch's head before it, else the branch's fork commit
    int mergeParent = -1;  // for a merge, the head of the merged branch
    bool isMerge = false;
    double x = 0;  // centre of its dot
    double y = 0;
};

constexpr double kGitLaneHeight = 66;

struct GitGraph {
    std::vector<GitBranch> branches;  // in order of creation; 0 is the main branch
    std::vector<GitCommit> commits;   // in order of writing; the index is the column (the row top to bottom)
    int currentBranch = 0;
    std::map<std::wstring, int> branchByName;
    // From the header ("gitGraph TB:"): 'R' commits from left to right on lanes one below the other, 'D' from
    // top to bottom and 'U' from bottom to top on lanes side by side.
    wchar_t direction = L'R';

    // Computed by LayoutGitGraph.
    double labelWidth = 0;  // the column of branch names
    double commitStep = 0;  // distance between commit columns
    double width = 0;
    double height = 0;
    double laneStep = kGitLaneHeight;  // distance between lanes
    double firstLane = 30;             // where the first lane lies across the lanes (y, or x when upright)
    double labelTop = 0;               // top and bottom: the row of branch names above (below) upright lanes
    double labelBottom = 0;

    explicit GitGraph(const std::wstring& mainBranchName = L"main");
    bool Upright() const { return direction == L'D' || direction == L'U'; }
};

// More commits than this make no picture (their columns would be too many to read).
constexpr size_t kGitMaxCommits = 300;
// Lanes are 66 px apart: past this many branches the picture would be taller than the 16000 px a diagram
// may have, so it could not be drawn anyway.
constexpr size_t kGitMaxBranches = 241;


std::wstring GetOptionValue(const std::wstring& line, const std::wstring& key);
// The name of the main branch: the "mainBranchName" setting of the text's init directive ("%%{init: {
// 'gitGraph': {'mainBranchName': 'master'}}}%%") or front matter, else "main".
std::wstring GitMainBranchName(const std::wstring& source);
int FindGitBranch(const GitGraph& graph, const std::wstring& name);
void AddGitCommit(GitGraph& graph, const std::wstring& line, bool isMerge, int mergeParent,
                  const std::wstring* forcedId);
// Reads the header's direction and the lines after it; false when there is no commit, more than
// kGitMaxCommits, or more than kGitMaxBranches branches. A merge of the current branch into itself adds
// nothing.
bool ReadGitGraph(const std::vector<std::wstring>& lines, GitGraph& graph);
// Rows of the branches, the label column (the label row of upright lanes), the commit step and every
// commit's centre.
void LayoutGitGraph(GitGraph& graph, const ChartMeasure& measure);

#ifdef _WIN32
struct DiagramColors;
struct DiagramFonts;
struct Picture;
// Reads the lines (the first is the header) and draws the history; empty when there is nothing to draw. The
// source text holds the settings that the lines no longer do.
std::shared_ptr<Picture> RenderGitGraph(const std::wstring& source, const std::vector<std::wstring>& lines,
                                        const DiagramColors& colours,
                                        const DiagramFonts& fonts, double scale, int availableWidth,
                                        int& displayWidth, int& displayHeight);
#endif
