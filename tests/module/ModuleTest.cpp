// Loads the built plug-in the way Lister does and checks what the host sees before any window exists.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::wstring PluginPath() {
    const char* path = std::getenv("KESTRANA_PLUGIN");
    std::string p = path ? path : "";
    if (!p.empty() && p[0] == '/') p = "Z:" + p;
    return std::wstring(p.begin(), p.end());
}

using DetectStringFn = void(WINAPI*)(char*, int);

struct LoadedPlugin {
    HMODULE module = LoadLibraryW(PluginPath().c_str());
    ~LoadedPlugin() {
        if (module) FreeLibrary(module);
    }
};

}  // namespace

TEST(Module, DetectStringIsCutToTheBuffer) {
    LoadedPlugin plugin;
    ASSERT_NE(plugin.module, nullptr);
    auto detect = reinterpret_cast<DetectStringFn>(
        reinterpret_cast<void*>(GetProcAddress(plugin.module, "ListGetDetectString")));
    ASSERT_NE(detect, nullptr);

    char full[1024];
    detect(full, sizeof full);
    EXPECT_EQ(std::strlen(full), 198u);
    EXPECT_EQ(std::string(full).rfind("EXT=\"MD\" | EXT=\"MARKDOWN\" | ", 0), 0u);
    EXPECT_NE(std::string(full).find("EXT=\"IPYNB\" | EXT=\"GMI\" | EXT=\"GEMINI\""), std::string::npos);

    char small[64];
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
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(10, 1));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, 1));

    auto text = [&](const wchar_t* name) {
        std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        wchar_t* value = nullptr;
        UINT count = 0;
        if (!VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &count)) return std::wstring();
        return std::wstring(value);
    };
    EXPECT_EQ(text(L"ProductName"), L"Kestrana");
    EXPECT_EQ(text(L"InternalName"), L"Kestrana");
    EXPECT_EQ(text(L"FileDescription"), L"Kestrana - Markdown viewer for Total Commander");
    EXPECT_EQ(text(L"FileVersion"), L"1.10.1");
}
