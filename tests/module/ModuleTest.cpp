// Loads the built plug-in the way Lister does and drives its exports: the detect string, the version
// resource, and a viewer loaded, commanded and closed inside a parent window standing in for Lister's.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads the plug-in's path from KESTRANA_PLUGIN; without it the path is empty, loading fails, and
// the tests stop at their first assertion on the module or its version data.
std::wstring PluginPath() {
    const char* path = std::getenv("KESTRANA_PLUGIN");
    std::string p = path ? path : "";
    // A path beginning with a slash is put under drive Z:, so "/build/x.dll" becomes
    // "Z:/build/x.dll"; each byte is then widened to one wide character.
    if (!p.empty() && p[0] == '/') p = "Z:" + p;
    return std::wstring(p.begin(), p.end());
}

using DetectStringFn = void(WINAPI*)(char*, int);

struct LoadedPlugin {
    // The library is loaded as the object is built, and module stays null if loading fails.
    HMODULE module = LoadLibraryW(PluginPath().c_str());
    ~LoadedPlugin() {
        // FreeLibrary runs only for a module that loaded.
        if (module) FreeLibrary(module);
    }
    template <typename Fn>
    Fn Find(const char* name) const {
        // The address is cast through void* on its way to the function-pointer type; a name the
        // module does not export gives a null pointer.
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
};

std::wstring DataPath(const char* relative) {
    const char* root = std::getenv("KESTRANA_TEST_DATA");
    // Without KESTRANA_TEST_DATA the files are looked up under tests/data relative to the working
    // directory.
    std::string p = std::string(root ? root : "tests/data") + "/" + relative;
    if (!p.empty() && p[0] == '/') p = "Z:" + p;
    return std::wstring(p.begin(), p.end());
}

using LoadWFn = HWND(WINAPI*)(HWND, const wchar_t*, int);
using LoadFn = HWND(WINAPI*)(HWND, const char*, int);
using LoadNextWFn = int(WINAPI*)(HWND, HWND, const wchar_t*, int);
using CloseFn = void(WINAPI*)(HWND);
using SendCommandFn = int(WINAPI*)(HWND, int, int);
using SearchTextWFn = int(WINAPI*)(HWND, const wchar_t*, int);
using PrintWFn = int(WINAPI*)(HWND, const wchar_t*, const wchar_t*, int, RECT*);
using SetDefaultParamsFn = void(WINAPI*)(void*);

// Lister's default-parameters record: the ini path follows its size and the two version words.
struct DefaultParams {
    int size;
    DWORD versionLow;
    DWORD versionHigh;
    char iniPath[MAX_PATH];
};

BOOL CALLBACK CountChild(HWND, LPARAM count) {
    // lParam carries the address of the caller's counter; returning TRUE keeps the enumeration
    // going over every child.
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

}  // namespace

TEST(Module, DetectStringIsCutToTheBuffer) {
    LoadedPlugin plugin;
    ASSERT_NE(plugin.module, nullptr);
    auto detect = reinterpret_cast<DetectStringFn>(
        reinterpret_cast<void*>(GetProcAddress(plugin.module, "ListGetDetectString")));
    ASSERT_NE(detect, nullptr);

    char full[1024];
    detect(full, sizeof full);
    // With a 1024-byte buffer the whole string comes back, 198 characters, starting with the MD
    // and MARKDOWN extensions and containing the IPYNB, GMI and GEMINI ones.
    EXPECT_EQ(std::strlen(full), 198u);
    EXPECT_EQ(std::string(full).rfind("EXT=\"MD\" | EXT=\"MARKDOWN\" | ", 0), 0u);
    EXPECT_NE(std::string(full).find("EXT=\"IPYNB\" | EXT=\"GMI\" | EXT=\"GEMINI\""), std::string::npos);

    char small[64];
    // Filling the small buffer with 'x' first shows the function writes its own terminator: given
    // 64 bytes it keeps the first 63 characters and ends them with a null.
    std::memset(small, 'x', sizeof small);
    detect(small, sizeof small);
    EXPECT_EQ(std::string(small), std::string(full, 63));
}

TEST(Module, VersionResource) {
    std::wstring path = PluginPath();
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<char> data(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, data.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // MAKELONG puts its first argument in the low word, so the high DWORD holds 1 and 10 and the
    // low one 1 and 0, which reads as file version 1.10.1.0.
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(10, 1));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, 1));

    auto text = [&](const wchar_t* name) {
        // 040904B0 names the US English string table in the Unicode code page, the block the
        // string values are read from.
        std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        wchar_t* value = nullptr;
        UINT count = 0;
        // A missing value yields an empty string, so it fails the comparison below instead of
        // dereferencing a null pointer.
        if (!VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &count)) return std::wstring();
        return std::wstring(value);
    };
    EXPECT_EQ(text(L"ProductName"), L"Kestrana");
    EXPECT_EQ(text(L"InternalName"), L"Kestrana");
    EXPECT_EQ(text(L"FileDescription"), L"Kestrana - Markdown viewer for Total Commander");
    EXPECT_EQ(text(L"FileVersion"), L"1.10.1");
}

TEST(Module, AViewerLoadsAnswersTheHostAndCloses) {
    LoadedPlugin plugin;
    ASSERT_NE(plugin.module, nullptr);
    auto loadW = plugin.Find<LoadWFn>("ListLoadW");
    auto load = plugin.Find<LoadFn>("ListLoad");
    auto loadNextW = plugin.Find<LoadNextWFn>("ListLoadNextW");
    auto close = plugin.Find<CloseFn>("ListCloseWindow");
    auto sendCommand = plugin.Find<SendCommandFn>("ListSendCommand");
    auto searchTextW = plugin.Find<SearchTextWFn>("ListSearchTextW");
    auto printW = plugin.Find<PrintWFn>("ListPrintW");
    auto setDefaultParams = plugin.Find<SetDefaultParamsFn>("ListSetDefaultParams");
    ASSERT_TRUE(loadW && load && loadNextW && close && sendCommand && searchTextW && printW && setDefaultParams);

    // The record carries its own size, the two version words 10 and 2 and an ini path.
    DefaultParams params = {sizeof(DefaultParams), 10, 2, "C:\\totalcmd\\wincmd.ini"};
    setDefaultParams(&params);

    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 500, 400, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(parent, nullptr);
    // A file that does not exist yields no viewer window and leaves the parent without any child
    // window.
    EXPECT_EQ(loadW(parent, DataPath("layout/no-such-file.md").c_str(), 0), nullptr);
    int children = 0;
    EnumChildWindows(parent, CountChild, reinterpret_cast<LPARAM>(&children));
    EXPECT_EQ(children, 0);

    // every-block.md opens into a direct child of the parent whose window class is KestranaMain.
    HWND viewer = loadW(parent, DataPath("layout/every-block.md").c_str(), 128);
    ASSERT_NE(viewer, nullptr);
    wchar_t className[32] = {};
    GetClassNameW(viewer, className, 32);
    EXPECT_STREQ(className, L"KestranaMain");
    EXPECT_EQ(GetParent(viewer), parent);
    // Each command's return value is checked as given; only command 4 answers 1.
    EXPECT_EQ(sendCommand(viewer, 3, 0), 0);
    EXPECT_EQ(sendCommand(viewer, 1, 0), 0);
    EXPECT_EQ(sendCommand(viewer, 2, 0), 0);
    EXPECT_EQ(sendCommand(viewer, 4, 0), 1);
    // Searching and printing are called with the parent window, and both answer 1.
    EXPECT_EQ(searchTextW(parent, L"Heading", 1), 1);
    EXPECT_EQ(printW(parent, L"", L"", 0, nullptr), 1);
    // Loading the next file into the viewer answers 0 on success; a missing file, or the parent
    // passed in place of the viewer, answers 1.
    EXPECT_EQ(loadNextW(parent, viewer, DataPath("layout/lines.gmi").c_str(), 0), 0);
    EXPECT_EQ(loadNextW(parent, viewer, DataPath("layout/missing.gmi").c_str(), 0), 1);
    EXPECT_EQ(loadNextW(parent, parent, DataPath("layout/lines.gmi").c_str(), 0), 1);
    close(viewer);
    // Closing destroys the viewer window itself.
    EXPECT_FALSE(IsWindow(viewer));

    std::wstring wide = DataPath("layout/lines.gmi");
    // The ANSI path is made by narrowing each wide character to one byte, and ListLoad must open a
    // viewer from it.
    std::string ansi(wide.begin(), wide.end());
    HWND second = load(parent, ansi.c_str(), 0);
    EXPECT_NE(second, nullptr);
    if (second) close(second);
    // The parent is destroyed last, after the viewers in it were closed.
    DestroyWindow(parent);
}
