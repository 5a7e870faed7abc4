// A document of more pictures than one layout may decode: the viewer shows its text at once, with the
// pictures past the layout's ceilings as placeholders, and lays it out again soon after, each time with
// the next share, until every picture is shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViewerTestSupport.h"
#include "images/ImageFixtures.h"
#include "plugin/Exports.h"
#include "plugin/ViewerState.h"

namespace {

// Sums one for each run that is a picture and has its picture set; a placeholder run, with none,
// adds nothing, so the count is how many pictures are actually shown.
int PicturesShown(const ViewerState& viewer) {
    int shown = 0;
    for (const Run& run : viewer.layout.runs) shown += run.kind == RunKind::Picture && run.picture;
    return shown;
}

// Creates the file, or empties one already there (CREATE_ALWAYS), and writes all the bytes in one
// WriteFile call.
void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(h);
}

}  // namespace

TEST(DeferredPictures, ATableOfMoreFilesThanALayoutOpensIsShownInLaterLayouts) {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    // The process id in the folder name keeps test processes that run at once from sharing or
    // deleting each other's files.
    const std::wstring folder = std::wstring(dir) + L"kestrana-deferred-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    constexpr int kColumns = 50;
    // With a ceiling of 200, for example, rows is 500 / 50 = 10 and the table holds 500 pictures:
    // 200 at load, 200 in the first later layout and the last 100 in the second.
    const int rows = int(kMaxLayoutOpenedFiles * 5 / 2) / kColumns;  // two and a half layouts' worth
    std::string doc = "Text before the table.\n\n|";
    for (int c = 0; c < kColumns; ++c) doc += " " + std::to_string(c) + " |";
    doc += "\n|";
    for (int c = 0; c < kColumns; ++c) doc += "---|";
    doc += "\n";
    std::vector<std::wstring> files;
    for (int r = 0; r < rows; ++r) {
        doc += "|";
        for (int c = 0; c < kColumns; ++c) {
            // Each name is numbered by its cell, so no two files collide, and each picture is
            // coloured by its row and column so each one differs.
            const std::string name = "t" + std::to_string(r * kColumns + c) + ".png";
            files.push_back(folder + L"\\" + std::wstring(name.begin(), name.end()));
            WriteFileBytes(files.back(), fixtures::SolidPng(4, 4, uint8_t(r), uint8_t(c), 7));
            doc += " ![](" + name + ") |";
        }
        doc += "\n";
    }
    const std::wstring path = folder + L"\\table.md";
    WriteFileBytes(path, doc);
    ResetSettings();
    {
        ParentWindow parent(640, 400);
        HWND main = LoadViewer(parent.hwnd, path, 0);
        ASSERT_NE(main, nullptr);
        ViewerState* viewer = FindViewerState(main);
        EXPECT_NE(viewer->layout.text.find(L"Text before the table."), std::wstring::npos);
        // At load exactly one ceiling's worth of pictures is shown; every other cell holds a
        // placeholder.
        EXPECT_EQ(PicturesShown(*viewer), int(kMaxLayoutOpenedFiles));
        EXPECT_TRUE(viewer->picturesDeferred);
        // Only the layouts after the load are counted, so the number taken here is subtracted at
        // the end.
        const unsigned layoutsAtLoad = viewer->relayouts;
        // The 60-second limit ends a stalled run with failed expectations instead of a hang.
        const ULONGLONG deadline = GetTickCount64() + 60000;
        while (PicturesShown(*viewer) < rows * kColumns && GetTickCount64() < deadline) {
            // Waits up to 20 ms for any message, then dispatches what is queued, so the messages
            // that drive the later layouts are handled on this thread.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            Pump();
        }
        EXPECT_EQ(PicturesShown(*viewer), rows * kColumns);
        EXPECT_FALSE(viewer->picturesDeferred);
        // The remaining one and a half shares take exactly two more layouts.
        EXPECT_EQ(viewer->relayouts - layoutsAtLoad, 2u) << "one later layout for each further share";
        CloseViewer(main);
    }
    ResetSettings();
    for (const std::wstring& f : files) DeleteFileW(f.c_str());
    DeleteFileW(path.c_str());
    RemoveDirectoryW(folder.c_str());
}
