// The exports under an allocation that fails: whichever allocation of a load throws std::bad_alloc, the
// export ends in its failure value or in a working viewer, and a failed load leaves no window behind.
//
// This program's operator new fails on request, for the allocations of the calling thread only; the
// exports are compiled into the program (Module.cpp) so that they use it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "TestSupport.h"
#include "ViewerTestSupport.h"
#include "plugin/Exports.h"
#include "plugin/ViewerState.h"

namespace {

// Allocations of this thread before the first that fails, from the moment it is set; below 0 none fails.
thread_local int64_t tAllocationsBeforeFailure = -1;
thread_local int64_t tAllocations = 0;

void* Allocate(size_t size) {
    ++tAllocations;
    if (tAllocationsBeforeFailure == 0) throw std::bad_alloc();
    if (tAllocationsBeforeFailure > 0) --tAllocationsBeforeFailure;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

extern "C" {
HWND WINAPI ListLoadW(HWND parent, const wchar_t* fileToLoad, int showFlags);
int WINAPI ListLoadNextW(HWND parent, HWND listWin, const wchar_t* fileToLoad, int showFlags);
void WINAPI ListCloseWindow(HWND window);
}

namespace {

// Every allocation from the n-th on fails until the scope ends, as when the memory has run out.
struct FailingAllocations {
    explicit FailingAllocations(int64_t n) { tAllocationsBeforeFailure = n; }
    ~FailingAllocations() { tAllocationsBeforeFailure = -1; }
};

BOOL CALLBACK CountWindow(HWND, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

int ThreadWindows() {
    int count = 0;
    EnumThreadWindows(GetCurrentThreadId(), CountWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

const char kDocument[] =
    "# Heading\n\nA paragraph with **bold** text, a [link](https://example.org \"Title\") and `code`.\n\n"
    "| a | b |\n|---|---|\n| 1 | 2 |\n\n```cpp\nint main() { return 0; }\n```\n\n"
    "![a picture](missing.png \"Picture\")\n\n- [x] done\n- [ ] open\n\n> [!NOTE]\n> An alert.\n";

}  // namespace

TEST(ExportFailures, EveryAllocationOfALoadMayFail) {
    ResetSettings();
    ParentWindow parent;
    TempFile file(L"kestrana-failing.md", kDocument);
    TempFile next(L"kestrana-failing-next.md", std::string(kDocument) + "\nMore text.\n");
    // One whole load first: its allocations, and the windows the system keeps once a window was made.
    int64_t loadAllocations = 0, nextAllocations = 0;
    {
        const int64_t before = tAllocations;
        HWND window = ListLoadW(parent.hwnd, file.path.c_str(), 0);
        loadAllocations = tAllocations - before;
        ASSERT_NE(window, nullptr);
        const int64_t beforeNext = tAllocations;
        EXPECT_EQ(ListLoadNextW(parent.hwnd, window, next.path.c_str(), 0), kListOk);
        nextAllocations = tAllocations - beforeNext;
        ListCloseWindow(window);
        Pump();
    }
    ASSERT_GT(loadAllocations, 20);
    const int windowsBefore = ThreadWindows();

    int failed = 0;
    // Each of the first allocations, then a spread over the rest.
    auto step = [](int64_t n, int64_t total) { return n < 16 ? 1 : std::max<int64_t>(1, total / 40); };
    for (int64_t n = 0; n < loadAllocations; n += step(n, loadAllocations)) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(loadAllocations));
        HWND window;
        {
            FailingAllocations failing(n);
            window = ListLoadW(parent.hwnd, file.path.c_str(), 0);
        }
        Pump();
        if (!window) {
            ++failed;
            EXPECT_EQ(CountChildren(parent.hwnd), 0) << "a failed load leaves no window";
            EXPECT_EQ(ThreadWindows(), windowsBefore);
            continue;
        }
        // A load that went on through the failure shows a viewer that paints, loads again and closes.
        ASSERT_NE(FindViewerState(window), nullptr);
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        EXPECT_EQ(ListLoadNextW(parent.hwnd, window, next.path.c_str(), 0), kListOk);
        ListCloseWindow(window);
        Pump();
        EXPECT_EQ(ThreadWindows(), windowsBefore);
    }
    EXPECT_GT(failed, 0) << "some failures end in the failure value";

    // Loading the next file into a viewer: the failure value, or the next file shown; the viewer still
    // paints and loads again either way.
    HWND window = ListLoadW(parent.hwnd, file.path.c_str(), 0);
    ASSERT_NE(window, nullptr);
    int nextFailed = 0;
    for (int64_t n = 0; n < nextAllocations; n += step(n, nextAllocations)) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(nextAllocations));
        int result;
        {
            FailingAllocations failing(n);
            result = ListLoadNextW(parent.hwnd, window, next.path.c_str(), 0);
        }
        EXPECT_TRUE(result == kListOk || result == kListError);
        nextFailed += result == kListError;
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Pump();
        ASSERT_EQ(ListLoadNextW(parent.hwnd, window, file.path.c_str(), 0), kListOk);
    }
    EXPECT_GT(nextFailed, 0);
    ListCloseWindow(window);
    Pump();
    EXPECT_EQ(ThreadWindows(), windowsBefore);
}
