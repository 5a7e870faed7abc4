// Git graphs: statements, generated ids, options, lanes and commit positions.
#include <gtest/gtest.h>

#include <cmath>

#include "ChartTestSupport.h"
#include "diagrams/gitgraph/GitGraph.h"

namespace {

GitGraph Read(const std::wstring& text, bool expectCommits = true) {
    GitGraph g;
    EXPECT_EQ(ReadGitGraph(SplitDiagramLines(text), g), expectCommits) << std::string(text.begin(), text.end());
    return g;
}

}  // namespace

TEST(GitGraph, Options) {
    static const struct {
        const wchar_t* line;
        const wchar_t* key;
        const wchar_t* value;
    } kCases[] = {
        {L"commit id: x tag: release", L"id", L"x"},
        {L"commit id: x tag: release", L"tag", L"release"},
        {L"commit xid: y", L"id", L""},
        {L"commit xid: y id:z", L"id", L"z"},
        {L"commit id: \"two words\"", L"id", L"two words"},
        {L"commit id: \"open", L"id", L"open"},
        {L"id:first", L"id", L"first"},
    };
    for (const auto& c : kCases) EXPECT_EQ(GetOptionValue(c.line, c.key), c.value) << std::wstring(c.line).size();
}

TEST(GitGraph, CommitsBranchesAndMerges) {
    GitGraph g = Read(L"gitGraph\ncommit\ncommit\ncommit\n");
    ASSERT_EQ(g.commits.size(), 3u);
    EXPECT_EQ(g.commits[0].id, L"0-0000303");
    EXPECT_EQ(g.commits[1].id, L"1-9e37a9e");
    EXPECT_EQ(g.commits[2].id, L"2-3c6f239");

    Read(L"gitGraph\nbranch develop\n", false);
    g = Read(L"gitGraph\ncommit\nbranch develop\ncommit\nmerge nowhere\ncheckout nowhere\nmerge main\n"
             L"switch main\nbranch fresh\nmerge fresh\ncheckout develop\nmerge fresh\ncheckout fresh\n"
             L"cherry-pick id: alpha tag: v2\ncommit type: REVERSE\ncommit type: bold\ncommit type: highlight\n");
    ASSERT_EQ(g.commits.size(), 8u);
    EXPECT_EQ(g.commits[1].branch, 1);
    EXPECT_EQ(g.commits[1].parent, 0);  // the first commit of a branch joins its fork commit
    EXPECT_TRUE(g.commits[2].isMerge);
    EXPECT_EQ(g.commits[2].mergeParent, 0);
    EXPECT_EQ(g.commits[3].branch, 1);  // fresh merged into itself made nothing; into develop, a merge
    EXPECT_TRUE(g.commits[3].isMerge);
    EXPECT_EQ(g.commits[3].mergeParent, -1);  // fresh had no commit yet
    EXPECT_EQ(g.commits[4].id, L"cherry-pick:alpha");
    EXPECT_EQ(g.commits[4].tag, L"v2");
    EXPECT_EQ(g.commits[4].branch, 2);  // fresh, forked from main's head
    EXPECT_EQ(g.commits[4].parent, 0);
    EXPECT_EQ(g.commits[5].type, GitCommitType::Reverse);
    EXPECT_EQ(g.commits[6].type, GitCommitType::Normal);
    EXPECT_EQ(g.commits[7].type, GitCommitType::Highlight);
}

// The main branch takes its name from the init directive or the front matter; its commits then go where
// the statements send them, and a branch merged into itself draws nothing.
TEST(GitGraph, MainBranchNameFromTheSettings) {
    static const struct {
        const wchar_t* source;
        const wchar_t* name;
    } kCases[] = {
        {L"%%{init: {'gitGraph': {'mainBranchName': 'master'}}}%%\ngitGraph\ncommit", L"master"},
        {L"%%{init: { \"logLevel\": \"debug\", \"gitGraph\": {\"showBranches\": true,\n  \"mainBranchName\": \"trunk\"}} }%%\n"
         L"gitGraph\ncommit",
         L"trunk"},
        {L"---\nconfig:\n  gitGraph:\n    mainBranchName: release line\n---\ngitGraph\ncommit", L"release line"},
        {L"gitGraph\ncommit id: \"mainBranchName: x\"", L"main"},  // not a setting
        {L"%%{init: {'theme': 'dark'}}%%\ngitGraph\ncommit", L"main"},
    };
    for (const auto& c : kCases) EXPECT_EQ(GitMainBranchName(c.source), c.name) << c.source;

    const std::wstring source =
        L"%%{init: {'gitGraph': {'mainBranchName': 'master'}}}%%\ngitGraph\ncommit\nbranch AzureOpenAI\ncommit\n"
        L"checkout master\ncommit\nmerge AzureOpenAI\ncheckout AzureOpenAI\nmerge AzureOpenAI\ncommit\n";
    GitGraph g(GitMainBranchName(source));
    ASSERT_TRUE(ReadGitGraph(SplitDiagramLines(source), g));
    ASSERT_EQ(g.commits.size(), 5u);
    const int history[][3] = {{0, -1, -1}, {1, 0, -1}, {0, 0, -1}, {0, 2, 1}, {1, 1, -1}};  // branch, parent, merged
    for (size_t k = 0; k < g.commits.size(); ++k) {
        EXPECT_EQ(g.commits[k].branch, history[k][0]) << k;
        EXPECT_EQ(g.commits[k].parent, history[k][1]) << k;
        EXPECT_EQ(g.commits[k].mergeParent, history[k][2]) << k;
    }
    EXPECT_EQ(FindGitBranch(g, L"main"), -1);
}

// "gitGraph TB:" runs the commits from top to bottom on lanes side by side, names above them; "BT:" from
// bottom to top with the names below.
TEST(GitGraph, UprightLanes) {
    for (const wchar_t* header : {L"gitGraph TB:", L"gitGraph BT:", L"gitGraph LR:", L"gitGraph:"}) {
        GitGraph g = Read(std::wstring(header) + L"\ncommit id: a\nbranch dev\ncommit id: b tag: v1\ncheckout main\n"
                                                  L"commit id: c\nmerge dev\n");
        LayoutGitGraph(g, FixedMeasure);
        const bool upright = header[9] == L'T' || header[9] == L'B';
        EXPECT_EQ(g.Upright(), upright) << header;
        for (size_t k = 1; k < g.commits.size(); ++k) {
            const GitCommit& c = g.commits[k];
            const GitCommit& before = g.commits[k - 1];
            const double step = upright ? c.y - before.y : c.x - before.x;
            EXPECT_EQ(std::abs(step), g.commitStep) << header;
            EXPECT_EQ(upright ? c.x : c.y, g.firstLane + g.branches[size_t(c.branch)].row * g.laneStep) << header;
            EXPECT_GT(upright ? c.y : c.x, 0) << header;
            EXPECT_LT(upright ? c.y : c.x, upright ? g.height : g.width) << header;
        }
        if (!upright) continue;
        const bool down = header[9] == L'T';
        EXPECT_EQ(g.commits[1].y > g.commits[0].y, down) << header;
        EXPECT_EQ(g.labelTop < g.commits[0].y, down) << header;  // the names on the side the history starts
        EXPECT_GE(g.laneStep, g.labelWidth);
        EXPECT_GE(g.width, g.firstLane + g.laneStep);
        EXPECT_LT(g.width, 300);  // two narrow lanes, not a row of columns
    }
}

TEST(GitGraph, RowsFollowTheOrderOption) {
    GitGraph g = Read(L"gitGraph\ncommit\nbranch a order: 2\nbranch b\nbranch c order: 1\nbranch d order: 1\n"
                      L"branch \"quoted name\"\n");
    LayoutGitGraph(g, FixedMeasure);
    EXPECT_EQ(g.branches[FindGitBranch(g, L"c")].row, 1);
    EXPECT_EQ(g.branches[FindGitBranch(g, L"d")].row, 2);
    EXPECT_EQ(g.branches[FindGitBranch(g, L"a")].row, 3);
    EXPECT_EQ(g.branches[FindGitBranch(g, L"b")].row, 4);
    EXPECT_EQ(g.branches[FindGitBranch(g, L"\"quoted")].row, 5);
    EXPECT_EQ(g.height, 5 * 66 + 78);
}

TEST(GitGraph, Limits) {
    std::wstring text = L"gitGraph\n";
    for (size_t i = 0; i < kGitMaxCommits; ++i) text += L"commit\n";
    Read(text, true);
    Read(text + L"commit\n", false);
    text = L"gitGraph\ncommit\n";
    for (size_t i = 1; i < kGitMaxBranches; ++i) text += L"branch b" + std::to_wstring(i) + L"\n";
    Read(text, true);
    Read(text + L"branch last\n", false);
}

TEST(GitGraph, ReleaseFixturePositions) {
    GitGraph g = Read(FixtureDiagram("gitgraph-release.md"));
    ASSERT_EQ(g.branches.size(), 3u);
    LayoutGitGraph(g, FixedMeasure);
    EXPECT_EQ(g.labelWidth, 10 * 7 + 26);           // "develop" and "feature" in the bold font
    EXPECT_EQ(g.commitStep, 8 * 18 + 18);           // "cherry-pick:hotfix"
    int merges = 0;
    for (size_t k = 0; k < g.commits.size(); ++k) {
        const GitCommit& c = g.commits[k];
        EXPECT_EQ(c.x, g.labelWidth + 36 + k * g.commitStep);
        EXPECT_EQ(c.y, g.branches[c.branch].row * 66 + 30);
        EXPECT_LT(c.parent, int(k));
        merges += c.isMerge;
    }
    EXPECT_EQ(merges, 2);
    EXPECT_EQ(g.width, g.labelWidth + 36 + g.commits.size() * g.commitStep);
}

// A branch made from a branch without commits of its own starts where that branch started, however deep:
// no first commit floats without a parent.
TEST(GitGraph, BranchOfAnEmptyBranchStartsAtItsForkPoint) {
    GitGraph g = Read(FixtureDiagram("gitgraph-fork-before-commit.md"));
    ASSERT_EQ(g.commits.size(), 4u);
    const struct {
        const wchar_t* id;
        const wchar_t* branch;
        int parent;
    } kHistory[] = {{L"init", L"main", -1}, {L"rc1", L"release", 0}, {L"fix", L"hotfix", 0}, {L"feature", L"develop", 0}};
    for (size_t k = 0; k < g.commits.size(); ++k) {
        EXPECT_EQ(g.commits[k].id, kHistory[k].id) << k;
        EXPECT_EQ(g.commits[k].branch, FindGitBranch(g, kHistory[k].branch)) << k;
        EXPECT_EQ(g.commits[k].parent, kHistory[k].parent) << k;
    }
    g = Read(L"gitGraph\nbranch a\nbranch b\nbranch c\ncommit\ncheckout a\ncommit\nbranch d\ncommit\n");
    EXPECT_EQ(g.commits[0].parent, -1);  // nothing to start from: the history begins here
    EXPECT_EQ(g.commits[2].parent, 1);   // d starts from a's head
}
