// Fuzz target: the git graph reader and layout; parents come before their commits, no branch merges into
// itself, and every commit lies on its branch's lane.
#include "ChartFuzz.h"
#include "diagrams/gitgraph/GitGraph.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::wstring text = FuzzText(data, size);
    GitGraph g(GitMainBranchName(text));
    if (!ReadGitGraph(SplitDiagramLines(text), g)) return 0;
    CHART_REQUIRE(g.commits.size() <= kGitMaxCommits && g.branches.size() <= kGitMaxBranches);
    LayoutGitGraph(g, FuzzMeasure);
    for (size_t k = 0; k < g.commits.size(); ++k) {
        const GitCommit& c = g.commits[k];
        CHART_REQUIRE(c.parent < int(k) && c.mergeParent < int(k));
        CHART_REQUIRE(c.branch >= 0 && size_t(c.branch) < g.branches.size());
        CHART_REQUIRE(c.mergeParent < 0 || g.commits[size_t(c.mergeParent)].branch != c.branch);
        const double lane = g.firstLane + g.branches[size_t(c.branch)].row * g.laneStep;
        CHART_REQUIRE((g.Upright() ? c.x : c.y) == lane);
    }
    return 0;
}
