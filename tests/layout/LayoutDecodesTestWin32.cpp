/*
 * Checks how an ImageCache bounds the picture decodes of one layout on Windows. BeginLayout sets a
 * ceiling of decoded pixels and of files before each layout, and decoding stops at either ceiling.
 * A picture that would pass a ceiling is deferred and not stored, so a later layout started with a
 * fresh BeginLayout takes it up. The first test lays a table of PNG files out again and again
 * until nothing is deferred; the second calls LoadBytes directly to show how each decode's pixel
 * cost is counted.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "document/MarkdownDocument.h"
#include "images/ImageCache.h"
#include "images/ImageFixtures.h"
#include "images/JpegFixtures.h"
#include "layout/BlockLayout.h"
#include "layout/Layout.h"

namespace {

// A folder under the system temp path, named with the process id so that concurrent test processes
// do not share files; when the folder already exists, the failure of CreateDirectoryW is ignored
// and the folder is reused.
std::wstring TempFolder() {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    const std::wstring folder = std::wstring(dir) + L"kestrana-layout-decodes-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// CREATE_ALWAYS replaces any file already at that path.
void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(h);
}

// Each Picture run adds 1, since the comparison's bool converts to 0 or 1.
size_t PicturesShown(const Layout& layout) {
    size_t shown = 0;
    for (const Run& run : layout.runs) shown += run.kind == RunKind::Picture;
    return shown;
}

// Pictures past a layout's ceilings are left, unstored, for the layouts that follow; each later layout
// takes the next share in the document's order, and the count of layouts follows the ceilings.
TEST(LayoutDecodes, PicturesPastTheCeilingsWaitForLaterLayouts) {
    const std::wstring folder = TempFolder();
    constexpr int kRows = 7, kColumns = 9;  // a table of tiny distinct files
    std::wstring markdown = L"Some text first.\n\n|";
    for (int c = 0; c < kColumns; ++c) markdown += L" h |";
    markdown += L"\n|";
    for (int c = 0; c < kColumns; ++c) markdown += L"---|";
    markdown += L"\n";
    std::vector<std::wstring> files;
    for (int r = 0; r < kRows; ++r) {
        markdown += L"|";
        for (int c = 0; c < kColumns; ++c) {
            files.push_back(folder + L"\\p" + std::to_wstring(r * kColumns + c) + L".png");
            WriteFileBytes(files.back(), fixtures::SolidPng(4, 4, uint8_t(r), uint8_t(c), 9));
            markdown += L" ![](p" + std::to_wstring(r * kColumns + c) + L".png) |";
        }
        markdown += L"\n";
    }
    Document document;
    ParseMarkdownDocument(markdown, document);
    ImageCache cache;
    RenderStyle style;
    style.contentWidth = 900;
    style.images = &cache;
    style.baseDirectory = folder;
    constexpr uint32_t kFilesALayout = 10;
    std::vector<size_t> shown;
    // The loop is bounded at 20 rounds; with 63 pictures and 10 files a layout, it ends after the
    // seventh, the first round with nothing deferred.
    for (int layouts = 0; layouts < 20; ++layouts) {
        cache.BeginLayout(kMaxLayoutDecodedPixels, kFilesALayout);
        Layout layout;
        LayoutDocument(layout, document, style);
        shown.push_back(PicturesShown(layout));
        EXPECT_LE(cache.layoutDecodes.files, kFilesALayout);
        EXPECT_EQ(cache.pictures.size(), shown.back()) << "what waits is not stored";
        if (!cache.layoutDecodes.deferred) break;
    }
    const size_t total = kRows * kColumns;
    // (63 + 10 - 1) / 10 = 7: the number of layouts is the pictures divided by the file ceiling,
    // rounded up.
    ASSERT_EQ(shown.size(), (total + kFilesALayout - 1) / kFilesALayout);
    // Pictures stored by earlier layouts are shown again without counting against the file
    // ceiling, so each layout shows ten more than the last: 10, 20, ... 60, and then all 63.
    for (size_t i = 0; i + 1 < shown.size(); ++i) EXPECT_EQ(shown[i], (i + 1) * kFilesALayout);
    EXPECT_EQ(shown.back(), total);
    for (const std::wstring& f : files) DeleteFileW(f.c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST(LayoutDecodes, TheDecodedPixelsAreReckonedBeforeEachDecode) {
    ImageCache cache;
    const std::string square = fixtures::SolidPng(100, 100, 1, 2, 3);
    const uint64_t each = DecodedPixels(reinterpret_cast<const uint8_t*>(square.data()), square.size());
    EXPECT_GE(each, 10000u) << "at least its pixels";
    // The first decode of a layout goes ahead whatever it costs; then what would pass the ceiling waits,
    // and so does everything after it, however small.
    cache.BeginLayout(each * 3 / 2, UINT32_MAX);
    EXPECT_NE(cache.LoadBytes(L"mem:1", square), nullptr);
    EXPECT_EQ(cache.layoutDecodes.pixels, each);
    // Under a ceiling of each * 3 / 2, a second square would bring the total to 2 * each, so mem:2
    // gives null and is not kept.
    EXPECT_EQ(cache.LoadBytes(L"mem:2", square), nullptr);
    EXPECT_EQ(cache.LoadBytes(L"mem:3", fixtures::SolidPng(1, 1, 1, 2, 3)), nullptr);
    EXPECT_TRUE(cache.layoutDecodes.deferred);
    EXPECT_EQ(cache.pictures.size(), 1u);
    // With half a square's cost as the ceiling, mem:1 is already stored and costs nothing, so
    // mem:2 is this layout's first decode and goes ahead even though it alone passes the ceiling.
    cache.BeginLayout(each / 2, UINT32_MAX);
    EXPECT_NE(cache.LoadBytes(L"mem:1", square), nullptr) << "stored pictures cost nothing";
    EXPECT_NE(cache.LoadBytes(L"mem:2", square), nullptr);
    EXPECT_FALSE(cache.layoutDecodes.deferred);
    // A JPEG costs the work of its reduced decode, far below its frame's pixels.
    const std::string wide = fixtures::FlatJpeg(16000, 1000, fixtures::JpegColour::YCbCr, true);
    const uint64_t cost = DecodedPixels(reinterpret_cast<const uint8_t*>(wide.data()), wide.size());
    // The lower bound is the frame at one eighth of each side, 2000 by 125; the upper bound is a
    // third of the full 16000 by 1000.
    EXPECT_GT(cost, 2000u * 125);
    EXPECT_LT(cost, 16000u * 1000 / 3);
}

}  // namespace
