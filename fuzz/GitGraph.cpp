// Fuzz target: the git graph reader and layout; parents come before their commits and every commit lies
// on its branch's lane.
#include "ChartFuzz.h"
#include "diagrams/gitgraph/GitGraph.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GitGraph g;
    if (!ReadGitGraph(SplitDiagramLines(FuzzText(data, size)), g)) return 0;
    CHART_REQUIRE(g.commits.size() <= kGitMaxCommits && g.branches.size() <= kGitMaxBranches);
    LayoutGitGraph(g, FuzzMeasure);
    for (size_t k = 0; k < g.commits.size(); ++k) {
        const GitCommit& c = g.commits[k];
        CHART_REQUIRE(c.parent < int(k) && c.mergeParent < int(k));
        CHART_REQUIRE(c.branch >= 0 && size_t(c.branch) < g.branches.size());
        CHART_REQUIRE(c.y == g.branches[size_t(c.branch)].row * kGitLaneHeight + 30);
    }
    return 0;
}
