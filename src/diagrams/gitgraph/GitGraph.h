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

struct GitGraph {
    std::vector<GitBranch> branches;  // in order of creation; 0 is "main"
    std::vector<GitCommit> commits;   // in order of writing; the index is the column
    int currentBranch = 0;
    std::map<std::wstring, int> branchByName;

    // Computed by LayoutGitGraph.
    double labelWidth = 0;  // the column of branch names
    double commitStep = 0;  // distance between commit columns
    double width = 0;
    double height = 0;

    GitGraph();
};

// More commits than this make no picture (their columns would be too many to read).
constexpr size_t kGitMaxCommits = 300;
// Lanes are 66 px apart: past this many branches the picture would be taller than the 16000 px a diagram
// may have, so it could not be drawn anyway.
constexpr size_t kGitMaxBranches = 241;

constexpr double kGitLaneHeight = 66;

std::wstring GetOptionValue(const std::wstring& line, const std::wstring& key);
int FindGitBranch(const GitGraph& graph, const std::wstring& name);
void AddGitCommit(GitGraph& graph, const std::wstring& line, bool isMerge, int mergeParent,
                  const std::wstring* forcedId);
// Reads the lines after the header; false when there is no commit, more than kGitMaxCommits, or more than
// kGitMaxBranches branches.
bool ReadGitGraph(const std::vector<std::wstring>& lines, GitGraph& graph);
// Rows of the branches, the label column, the commit step and every commit's centre.
void LayoutGitGraph(GitGraph& graph, const ChartMeasure& measure);

#ifdef _WIN32
struct DiagramColors;
struct DiagramFonts;
struct Picture;
// Reads the lines (the first is the header) and draws the history; empty when there is nothing to draw.
std::shared_ptr<Picture> RenderGitGraph(const std::vector<std::wstring>& lines, const DiagramColors& colours,
                                        const DiagramFonts& fonts, double scale, int availableWidth,
                                        int& displayWidth, int& displayHeight);
#endif
