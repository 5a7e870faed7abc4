// End-to-end tests: the built plug-in loaded and driven through the Lister-like host, as Lister drives it.
// Every test copies the plug-in into a folder of its own, so that it starts without a settings file.
#include "ListerHost.h"

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ListerHostRandom.h"
#include "PrintSupport.h"
#include "TestSupport.h"
#include "common/ScopedWin.h"
#include "images/ImageFixtures.h"

namespace {

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::wstring PluginPath() {
    const char* path = std::getenv("KESTRANA_PLUGIN");
    return HostPath(Widen(path ? path : ""));
}

// A script run of the host program ends well within this.
constexpr DWORD kHostProgramMs = 120000;

// Runs the host program with the given arguments and standard input; what it printed, or "" when it could
// not be started or did not end in time.
std::string RunHostProgram(const std::wstring& arguments, const std::string& input) {
    const char* exe = std::getenv("KESTRANA_LISTERHOST");
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
    if (!exe || !CreatePipe(&inRead, &inWrite, &inherit, 0)) return "";
    AutoCloseHandle inReadHolder(inRead), inWriteHolder(inWrite);
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) return "";
    AutoCloseHandle outReadHolder(outRead), outWriteHolder(outWrite);
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring command = L"\"" + HostPath(Widen(exe)) + L"\" " + arguments;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        return "";
    }
    AutoCloseHandle processHolder(process.hProcess), threadHolder(process.hThread);
    // The input is small enough for the pipe's buffer; the program sees its end once both ends are closed.
    DWORD written = 0;
    WriteFile(inWrite, input.data(), DWORD(input.size()), &written, nullptr);
    CloseHandle(inWriteHolder.handle);
    inWriteHolder.handle = nullptr;
    CloseHandle(outWriteHolder.handle);
    outWriteHolder.handle = nullptr;
    std::string output;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(outRead, buffer, sizeof(buffer), &read, nullptr) && read > 0) output.append(buffer, read);
    if (WaitForSingleObject(process.hProcess, kHostProgramMs) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        return "";
    }
    return output;
}

std::wstring Unescape(const std::wstring& text) {
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const wchar_t c = text[++i];
        out += c == L'r' ? L'\r' : c == L'n' ? L'\n' : c == L't' ? L'\t' : c;
    }
    return out;
}

std::pair<int, int> Pair(const std::wstring& text) {
    int a = 0, b = 0;
    swscanf(text.c_str(), L"%d %d", &a, &b);
    return {a, b};
}

// The document window's client area in the Lister window: the bars of the viewer lie around it.
RECT DocRect(const std::wstring& text) {
    int x = 0, y = 0, w = 0, h = 0;
    swscanf(text.c_str(), L"%d %d %d %d", &x, &y, &w, &h);
    return RECT{x, y, x + w, y + h};
}

class Host : public ::testing::Test {
protected:
    std::wstring folder;  // the plug-in's own folder, ending in a separator
    std::wstring plugin;
    ListerHost host;
    bool open = false;
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    void SetUp() override {
        static int counter = 0;
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"kestrana-host-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++counter) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        const std::wstring source = PluginPath();
        plugin = folder + source.substr(source.find_last_of(L"\\/") + 1);
        ASSERT_TRUE(CopyFileW(source.c_str(), plugin.c_str(), FALSE)) << "KESTRANA_PLUGIN";
    }
    void TearDown() override {
        if (open) CloseHost(host);
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring path = folder + found.cFileName;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    RemoveDirectoryW(path.c_str());
                } else {
                    DeleteFileW(path.c_str());
                }
            } while (FindNextFileW(find, &found));
            FindClose(find);
        }
        RemoveDirectoryW(folder.c_str());
        if (SUCCEEDED(com)) CoUninitialize();
    }

    void Open() {
        HostOptions options;
        options.pluginPath = plugin;
        options.iniPath = folder + L"host\\lsplugin.ini";
        std::wstring error;
        open = OpenHost(host, options, error);
        if (!open && error.find(L"missing export") == 0) GTEST_SKIP() << "the plug-in has no viewer exports";
        ASSERT_TRUE(open) << std::string(error.begin(), error.end());
    }
    std::wstring Run(const std::wstring& line) { return RunHostCommand(host, line); }
    std::wstring Write(const std::wstring& name, const std::string& bytes) {
        std::ofstream(std::string(folder.begin(), folder.end()) + std::string(name.begin(), name.end()),
                      std::ios::binary)
            << bytes;
        return folder + name;
    }
    // Short paragraphs, one line each, that name their number: the first word tells which line is shown.
    std::wstring WriteNumberedLines(const std::wstring& name, int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += "Line " + std::to_string(1000 + i) + " of the document.\n\n";
        return Write(name, text);
    }
    std::wstring Copy() { return Unescape(Run(L"copy")); }
    // Shows the text with the plug-in's modal windows answered No (menus: Escape) and the events emptied;
    // the document window's place, empty when nothing loaded.
    RECT LoadAnsweringModals(const std::wstring& name, const std::string& text) {
        if (Run(L"load " + Write(name, text)) != L"window") return RECT{};
        Run(L"dialogs no");
        Run(L"events");
        return DocRect(Run(L"docrect"));
    }
    // The number of the line at the top of the view: the text cursor starts there, and Shift+End selects it.
    int TopLineNumber() {
        Run(L"key k ctrl");
        Run(L"key end shift");
        const std::wstring line = Copy();
        Run(L"key k ctrl");
        int number = -1;
        swscanf(line.c_str(), L"Line %d", &number);
        return number;
    }
    std::wstring Settings() {
        wchar_t buffer[4096] = {};
        GetPrivateProfileSectionW(L"Kestrana", buffer, 4096, (folder + L"Kestrana.ini").c_str());
        std::wstring keys;
        for (const wchar_t* entry = buffer; *entry; entry += wcslen(entry) + 1) keys += std::wstring(entry) + L";";
        return keys;
    }
};

const char kCopyDoc[] = "# Title\n\nFirst paragraph.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n";

}  // namespace

TEST_F(Host, DetectStringDecidesWhichFilesAreOpened) {
    Open();
    if (IsSkipped()) return;
    const std::wstring full = Run(L"detect");
    EXPECT_EQ(full.size(), 198u);
    EXPECT_EQ(Run(L"detect 64"), full.substr(0, 63));
    EXPECT_EQ(Run(L"load " + Write(L"notes.txt", "# text")), L"refused");
    EXPECT_EQ(Run(L"load " + Write(L"Report.IPYNB", "{\"cells\": []}")), L"window");
    EXPECT_EQ(Run(L"load " + Write(L"page.gmi", "# Gemtext\n")), L"window");
}

TEST_F(Host, FilesThatCannotBeReadLeaveNoWindow) {
    Open();
    if (IsSkipped()) return;
    ASSERT_EQ(Run(L"load " + Write(L"warm.md", "warm-up")), L"window");
    Run(L"close");
    const int windows = CountProcessWindows();
    CreateDirectoryW((folder + L"folder.md").c_str(), nullptr);
    const std::wstring locked = Write(L"locked.md", "text");
    HANDLE lock = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    for (const std::wstring& path : {folder + L"missing.md", folder + L"folder.md", locked}) {
        EXPECT_EQ(Run(L"load " + path), L"none") << std::string(path.begin(), path.end());
        EXPECT_EQ(CountProcessWindows(), windows);
    }
    CloseHandle(lock);
    // The same file, once readable, loads; and a missing next file leaves the shown one in place.
    ASSERT_EQ(Run(L"load " + locked), L"window");
    EXPECT_EQ(Run(L"next " + folder + L"missing.md"), L"1");
    Run(L"command 3");
    EXPECT_EQ(Copy(), L"text\r\n");
}

TEST_F(Host, SelectAllAndCopyGiveTheRenderedTextWithCrLf) {
    Open();
    if (IsSkipped()) return;
    ASSERT_EQ(Run(L"load " + Write(L"copy.md", kCopyDoc)), L"window");
    Run(L"key a ctrl");
    EXPECT_EQ(Copy(), L"Title\r\nFirst paragraph.\r\na\tb\r\n1\t2\r\n");
    Run(L"clipboard set unchanged");
    const RECT doc = DocRect(Run(L"docrect"));
    Run(L"click " + std::to_wstring(doc.left + 300) + L" " + std::to_wstring(doc.top + 200));  // collapses the selection
    EXPECT_EQ(Copy(), L"unchanged");
    EXPECT_EQ(Run(L"command 3"), L"0");
    Run(L"key c ctrl");
    EXPECT_EQ(Unescape(Run(L"clipboard")), L"Title\r\nFirst paragraph.\r\na\tb\r\n1\t2\r\n");
    EXPECT_EQ(Run(L"command 4"), L"1");
}

TEST_F(Host, PreviewAndSourceViewSwitch) {
    Open();
    if (IsSkipped()) return;
    ASSERT_EQ(Run(L"load " + Write(L"copy.md", kCopyDoc)), L"window");
    Run(L"key 2 ctrl");
    Run(L"command 3");
    const std::wstring source = Copy();
    EXPECT_NE(source.find(L"# Title\r\n"), std::wstring::npos);
    EXPECT_NE(source.find(L"|---|---|"), std::wstring::npos);
    Run(L"key 1 ctrl");
    Run(L"command 3");
    EXPECT_EQ(Copy(), L"Title\r\nFirst paragraph.\r\na\tb\r\n1\t2\r\n");
}

TEST_F(Host, ScrollKeysAndWheel) {
    Open();
    if (IsSkipped()) return;
    ASSERT_EQ(Run(L"load " + WriteNumberedLines(L"long.md", 400)), L"window");
    const RECT doc = DocRect(Run(L"docrect"));
    const int height = doc.bottom - doc.top;
    ASSERT_GT(height, 100);
    const int line = 28;  // 1.5 times the 14-point text at 96 DPI
    UINT wheelLines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &wheelLines, 0);
    const struct {
        const wchar_t* command;
        int y;
    } kSteps[] = {
        {L"key down", line},
        {L"key down", 2 * line},
        {L"key up", line},
        {L"key pgdn", line + height - line},
        {L"key pgup", line},
        {L"key home", 0},
        {L"wheel -120", int(wheelLines) * line},
        {L"wheel 120", 0},
        {L"key up", 0},
    };
    for (const auto& step : kSteps) {
        Run(step.command);
        EXPECT_EQ(Pair(Run(L"scroll")).second, step.y) << std::string(step.command, step.command + wcslen(step.command));
    }
    Run(L"key end");
    const int bottom = Pair(Run(L"scroll")).second;
    EXPECT_GT(bottom, 400 * line);
    Run(L"key down");
    EXPECT_EQ(Pair(Run(L"scroll")).second, bottom);  // clamped
}

TEST_F(Host, DragSelectsTheTextBetweenPressAndRelease) {
    Open();
    if (IsSkipped()) return;
    ASSERT_EQ(Run(L"load " + WriteNumberedLines(L"long.md", 60)), L"window");
    Run(L"command 3");
    const std::wstring all = Copy();
    const RECT doc = DocRect(Run(L"docrect"));
    Run(L"drag " + std::to_wstring(doc.left + 40) + L" " + std::to_wstring(doc.top + 30) + L" " +
        std::to_wstring(doc.left + 400) + L" " + std::to_wstring(doc.top + 200));
    const std::wstring part = Copy();
    EXPECT_FALSE(part.empty());
    EXPECT_LT(part.size(), all.size());
    EXPECT_NE(all.find(part), std::wstring::npos);
    EXPECT_NE(part.find(L"\r\nLine 100"), std::wstring::npos);  // over several lines
}

TEST_F(Host, NextFileResetsScrollAndSelection) {
    Open();
    if (IsSkipped()) return;
    const std::wstring first = WriteNumberedLines(L"first.md", 300);
    const std::wstring second = WriteNumberedLines(L"second.md", 300);
    ASSERT_EQ(Run(L"load " + first), L"window");
    Run(L"key pgdn");
    Run(L"key pgdn");
    Run(L"command 3");
    ASSERT_GT(Pair(Run(L"scroll")).second, 0);
    EXPECT_EQ(Run(L"next " + second), L"0");
    EXPECT_EQ(Run(L"scroll"), L"0 0");
    Run(L"clipboard set nothing selected");
    EXPECT_EQ(Copy(), L"nothing selected");
}

TEST_F(Host, KeysTheViewerDoesNotUseReachLister) {
    Open();
    if (IsSkipped()) return;
    const std::wstring a = Write(L"a.md", "first file");
    const std::wstring b = Write(L"b.md", "second file");
    Run(L"files " + a + L"|" + b);
    ASSERT_EQ(Run(L"load " + a), L"window");
    Run(L"events");
    Run(L"key n");
    EXPECT_EQ(Run(L"events"), L"key 78\nnext 1 0");
    Run(L"command 3");
    EXPECT_EQ(Copy(), L"second file\r\n");
    Run(L"key p");
    EXPECT_EQ(Run(L"events"), L"key 80\nnext 0 0");
    Run(L"key esc");
    EXPECT_EQ(Run(L"events"), L"key 27\nclosed");
    EXPECT_EQ(Run(L"scroll"), L"error: no document window");
}

TEST_F(Host, DarkCommandRecolours) {
    Open();
    if (IsSkipped()) return;
    ASSERT_EQ(Run(L"load " + Write(L"empty.md", "")), L"window");
    const RECT doc = DocRect(Run(L"docrect"));
    const std::wstring at =
        L"pixel " + std::to_wstring((doc.left + doc.right) / 2) + L" " + std::to_wstring((doc.top + doc.bottom) / 2);
    auto brightness = [this, &at]() {
        const unsigned rgb = unsigned(std::wcstoul(Run(at).c_str(), nullptr, 16));
        return (rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF);
    };
    EXPECT_GT(brightness(), 600u);
    EXPECT_EQ(Run(L"command 2 128"), L"0");
    EXPECT_LT(brightness(), 150u);
    EXPECT_EQ(Run(L"command 2 0"), L"0");
    EXPECT_GT(brightness(), 600u);
    // The host's dark flag at load time does the same.
    ASSERT_EQ(Run(L"load dark " + folder + L"empty.md"), L"window");
    EXPECT_LT(brightness(), 150u);
}

TEST_F(Host, ZoomKeepsTheTopLine) {
    Open();
    if (IsSkipped()) return;
    const std::wstring path = WriteNumberedLines(L"long.md", 600);
    ASSERT_EQ(Run(L"load " + path), L"window");
    for (int i = 0; i < 12; ++i) Run(L"key pgdn");
    const int before = TopLineNumber();
    ASSERT_GT(before, 1100);
    Run(L"key plus ctrl");
    const int zoomedIn = TopLineNumber();
    EXPECT_LE(std::abs(zoomedIn - before), 1) << before << " " << zoomedIn;
    Run(L"wheel -120 ctrl");
    Run(L"wheel -120 ctrl");
    const int zoomedOut = TopLineNumber();
    EXPECT_LE(std::abs(zoomedOut - before), 1) << before << " " << zoomedOut;
}

TEST_F(Host, SettingsFileGetsItsFifteenDefaultsOnFirstUse) {
    Open();
    if (IsSkipped()) return;
    ASSERT_EQ(Run(L"load " + Write(L"a.md", "text")), L"window");
    EXPECT_EQ(Settings(),
              L"View=0;Theme=0;LightScheme=;DarkScheme=;Wrap=1;WebImages=0;Zoom=100;FontSize=14;Font=;CodeFont=;"
              L"CodeFontSize=0;RtlFont=;RtlFontSize=0;PrintPageNumbers=1;PaperSize=9;");
    Run(L"key plus ctrl");
    EXPECT_NE(Settings().find(L"Zoom=110;"), std::wstring::npos);
}

TEST_F(Host, SettingsAreReadClampedAndWrittenBackOnChange) {
    const std::wstring ini = folder + L"Kestrana.ini";
    for (const auto& [key, value] : {std::pair{L"Zoom", L"600"}, {L"FontSize", L"0"}, {L"View", L"2"},
                                     {L"Theme", L"7"}, {L"CodeFontSize", L"-3"}, {L"PaperSize", L"0"}}) {
        WritePrivateProfileStringW(L"Kestrana", key, value, ini.c_str());
    }
    Open();
    if (IsSkipped()) return;
    ASSERT_EQ(Run(L"load " + Write(L"a.md", "text")), L"window");
    Run(L"key 2 ctrl");  // a change writes every key back
    const std::wstring keys = Settings();
    for (const wchar_t* expected : {L"Zoom=500;", L"FontSize=8;", L"View=1;", L"Theme=3;", L"CodeFontSize=0;",
                                    L"PaperSize=1;"}) {
        EXPECT_NE(keys.find(expected), std::wstring::npos) << std::string(expected, expected + wcslen(expected));
    }
}

TEST_F(Host, TwoViewersAreIndependent) {
    Open();
    if (IsSkipped()) return;
    const std::wstring path = WriteNumberedLines(L"long.md", 300);
    ASSERT_EQ(Run(L"load " + path), L"window");
    Run(L"window 1");
    ASSERT_EQ(Run(L"load " + path), L"window");
    Run(L"window 0");
    Run(L"key pgdn");
    Run(L"command 3");
    Run(L"key plus ctrl");
    Run(L"window 1");
    EXPECT_EQ(Run(L"scroll"), L"0 0");
    Run(L"clipboard set nothing selected");
    EXPECT_EQ(Copy(), L"nothing selected");
    Run(L"key 2 ctrl");  // this viewer writes its own zoom back, over the other's
    EXPECT_NE(Settings().find(L"Zoom=100;"), std::wstring::npos);
    Run(L"window 0");
    EXPECT_GT(Pair(Run(L"scroll")).second, 0);
    EXPECT_FALSE(Copy().empty());
}

TEST_F(Host, LoadCloseCyclesAndNextFilesLeakNothing) {
    Open();
    if (IsSkipped()) return;
    const std::wstring a = Write(L"a.md", kCopyDoc);
    const std::wstring b = WriteNumberedLines(L"b.md", 200);
    auto cycle = [&]() {
        ASSERT_EQ(Run(L"load " + a), L"window");
        Run(L"close");
    };
    cycle();  // warm-up
    const int gdi = CountGdiHandles(), windows = CountProcessWindows();
    size_t memory = 0;
    for (int i = 0; i < 200; ++i) {
        cycle();
        if (i == 20) memory = PrivateMemoryKiB();
    }
    EXPECT_EQ(CountGdiHandles(), gdi);
    EXPECT_EQ(CountProcessWindows(), windows);
    EXPECT_LT(PrivateMemoryKiB(), memory + 4096) << "KiB after 20 cycles: " << memory;

    ASSERT_EQ(Run(L"load " + a), L"window");
    Run(L"next " + b);
    const int viewerGdi = CountGdiHandles(), viewerWindows = CountProcessWindows();
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(Run(L"next " + (i % 2 ? b : a)), L"0");
        if (i == 20) memory = PrivateMemoryKiB();
    }
    Run(L"next " + b);
    EXPECT_EQ(CountGdiHandles(), viewerGdi);
    EXPECT_EQ(CountProcessWindows(), viewerWindows);
    EXPECT_LT(PrivateMemoryKiB(), memory + 4096) << "KiB after 20 files: " << memory;
}

namespace {

// The bitmaps the plug-in keeps at most for the pictures it drew last, and what else a shown document may
// hold besides (fonts, the windows' contexts and bars), with room to spare.
constexpr int kKeptPictureBitmaps = 256;
constexpr int kViewerObjects = 150;

// The colour of picture i of the many-pictures document: each its own, none the page's or the text's.
// Neighbours differ by 10 in a channel, far beyond what scaling changes.
uint32_t PictureColour(int i) {
    return uint32_t(40 + i % 20 * 10) << 16 | uint32_t(40 + i / 20 % 20 * 10) << 8 | uint32_t(100 + i / 400 * 50);
}

// Paragraphs that each begin with a distinct 2 x 2 picture shown 24 x 24, followed by their number.
std::string ManyPicturesDocument(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const uint32_t c = PictureColour(i);
        const std::string png = fixtures::SolidPng(2, 2, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
        text += "<img src=\"data:image/png;base64," + fixtures::Base64(png) + "\" width=\"24\" height=\"24\"> Line " +
                std::to_string(1000 + i) + "\n\n";
    }
    return text;
}

// The pixels shown in the window's client area (0xRRGGBB each), row by row.
std::vector<uint32_t> CaptureClient(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    std::vector<uint32_t> pixels(size_t(client.right) * size_t(client.bottom));
    HDC source = GetDC(window);
    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = client.right;
    info.bmiHeader.biHeight = -client.bottom;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, client.right, client.bottom, source, 0, 0, SRCCOPY);
    GdiFlush();
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<const uint32_t*>(bits)[i] & 0xFFFFFF;
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, source);
    return pixels;
}

// The pixels within 2 of the colour in each channel.
size_t CountNear(const std::vector<uint32_t>& pixels, uint32_t colour) {
    size_t count = 0;
    for (uint32_t c : pixels) {
        bool within = true;
        for (int shift = 0; shift < 24; shift += 8)
            within = within && std::abs(int((c >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) <= 2;
        count += within;
    }
    return count;
}

}  // namespace

// Each picture drawn keeps a bitmap, a GDI object of the host's process: paging through a document of many
// more pictures than the plug-in keeps bitmaps for holds no more than that, the pictures let go draw right
// when they come back into view, and closing gives every object back.
TEST_F(Host, ManyPicturesHoldFewGdiObjectsWhilePaging) {
    Open();
    if (IsSkipped()) return;
    const int count = 1200;
    const std::wstring few = Write(L"few.md", ManyPicturesDocument(60));
    const std::wstring many = Write(L"many.md", ManyPicturesDocument(count));
    // Pages down to the end; the pages turned, and the most GDI objects held on the way.
    auto pageToEnd = [&](int& most) {
        std::wstring last;
        for (int pages = 0; pages < count; ++pages) {
            Run(L"key pgdn");
            const std::wstring now = Run(L"scroll");
            most = std::max(most, CountGdiHandles());
            if (now == last) return pages;
            last = now;
        }
        return count;
    };
    // The warm-up takes what the system makes once and keeps for a shown document, its scroll bar, paging and
    // the capture of the window (a cached window context).
    ASSERT_EQ(Run(L"load " + few), L"window");
    int most = 0;
    pageToEnd(most);
    CaptureClient(host.windows[host.active]->window);
    Run(L"close");
    const int gdi = CountGdiHandles();

    ASSERT_EQ(Run(L"load " + many), L"window");
    most = 0;
    EXPECT_GT(pageToEnd(most), 20);
    EXPECT_LE(most, gdi + kKeptPictureBitmaps + kViewerObjects);
    EXPECT_GT(Pair(Run(L"scroll")).second, count * 24);

    // Back at the top, the first pictures, long let go, are drawn again in their own colours.
    Run(L"key home");
    Run(L"wait 100");
    const std::vector<uint32_t> shown = CaptureClient(host.windows[host.active]->window);
    for (int i = 0; i < 8; ++i) EXPECT_GE(CountNear(shown, PictureColour(i)), 24u * 24u / 2) << "picture " << i;
    Run(L"close");
    EXPECT_EQ(CountGdiHandles(), gdi);
}

namespace {

// A paragraph that is one long link: it fills the first lines of the view, so a click near the top hits it.
std::string LinkParagraph(const std::string& target) {
    std::string text = "[";
    for (int i = 0; i < 40; ++i) text += "link text ";
    return text + "](" + target + ")\n\n";
}

}  // namespace

// The host records the shell calls without being asked to, as a script run does.
TEST_F(Host, LinksReachTheRecordedShellAndTheQuestionIsAnswered) {
    Open();
    if (IsSkipped()) return;
    Write(L"other.md", "the other file");
    const struct {
        const char* target;
        const wchar_t* answer;
        std::wstring events;
        std::wstring shell;
    } kCases[] = {
        {"gemini://example.org/", L"no", L"modal Kestrana: no", L""},
        {"gemini://example.org/", L"yes", L"modal Kestrana: yes\nshell open gemini://example.org/",
         L"open gemini://example.org/"},
        {"https://example.org/a?b=1", L"no", L"shell open https://example.org/a?b=1", L"open https://example.org/a?b=1"},
        {"other.md#part", L"no", L"shell open " + folder + L"other.md", L"open " + folder + L"other.md"},
        {"missing.md", L"no", L"", L""},
    };
    for (const auto& c : kCases) {
        ASSERT_EQ(Run(L"load " + Write(L"link.md", LinkParagraph(c.target))), L"window");
        Run(std::wstring(L"dialogs ") + c.answer);
        Run(L"events");
        Run(L"shell");
        const RECT doc = DocRect(Run(L"docrect"));
        Run(L"click " + std::to_wstring(doc.left + 150) + L" " + std::to_wstring(doc.top + 40));
        EXPECT_EQ(Run(L"shell"), c.shell) << c.target;
        EXPECT_EQ(Run(L"events"), c.events) << c.target;
        EXPECT_EQ(Run(L"shell"), L"") << c.target;
    }
    // An anchor scrolls its heading to the top; a missing one leaves the view where it is.
    std::string lines;
    for (int i = 0; i < 150; ++i) lines += "Line " + std::to_string(1000 + i) + " of the document.\n\n";
    for (const char* anchor : {"#far", "#nowhere"}) {
        ASSERT_EQ(Run(L"load " + Write(L"anchors.md", LinkParagraph(anchor) + lines + "## Far\n\nThe end.\n")),
                  L"window");
        const RECT doc = DocRect(Run(L"docrect"));
        Run(L"click " + std::to_wstring(doc.left + 150) + L" " + std::to_wstring(doc.top + 40));
        if (anchor[1] == 'f') {
            EXPECT_GT(Pair(Run(L"scroll")).second, 150 * 28);
        } else {
            EXPECT_EQ(Run(L"scroll"), L"0 0");
        }
        EXPECT_EQ(Run(L"events"), L"") << anchor;
    }
}

namespace {

// A document of one long link in each of the four places a link can come from.
enum class LinkSource { Markdown, Html, Notebook, Gemtext };

std::string Repeated(const char* words, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += words;
    return text;
}

std::string LinkDocumentOf(LinkSource source, const std::string& target) {
    const std::string text = Repeated("link text ", 40);
    switch (source) {
        case LinkSource::Markdown: return "[" + text + "](<" + target + ">)\n";
        case LinkSource::Html: {
            std::string href;
            for (char c : target) href += c == '"' ? std::string("&quot;") : c == '&' ? std::string("&amp;") : std::string(1, c);
            return "<p><a href=\"" + href + "\">" + text + "</a></p>\n";
        }
        case LinkSource::Notebook: {
            std::string json;
            for (char c : target) json += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
            return "{\"cells\": [{\"cell_type\": \"markdown\", \"metadata\": {}, \"source\": [\"[" + text + "](<" + json +
                   ">)\"]}], \"metadata\": {}, \"nbformat\": 4, \"nbformat_minor\": 5}\n";
        }
        case LinkSource::Gemtext: return "=> " + target + " " + text + "\n";
    }
    return std::string();
}

const wchar_t* LinkFileName(LinkSource source) {
    switch (source) {
        case LinkSource::Markdown: return L"link.md";
        case LinkSource::Html: return L"link-html.md";
        case LinkSource::Notebook: return L"link.ipynb";
        case LinkSource::Gemtext: return L"link.gmi";
    }
    return L"link.md";
}

}  // namespace

// A hostile document's links, in Markdown, raw HTML, a notebook and Gemtext, clicked and opened from the
// context menu, with every question answered No: the shell gets only web and mail addresses (percent-
// encoded) and inert files; a file of another computer is asked about, naming it, before anything touches
// it; a device, a control or bidirectional character names nothing and is neither asked about nor opened.
TEST_F(Host, HostileLinksOpenNothingButWhatIsSafeOrAskedFor) {
    Open();
    if (IsSkipped()) return;
    Write(L"other.md", "the other file");
    Write(L"tool.exe", "");
    Write(L"run.bat", "");
    Write(L"tool.pyz", "");
    Write(L"page.html", "");
    const std::wstring shown = folder.substr(0, folder.size() - 1);
    const struct {
        std::string target;
        std::wstring shell;     // what the shell got, "" nothing
        std::wstring question;  // the target the question names, "" none asked
        std::wstring host;      // the computer it names
    } kCases[] = {
        {"C:/Windows/System32/cmd.exe%00.txt", L"", L"", L""},
        {"tool.exe%00.txt", L"", L"", L""},
        {"run.bat%00.png", L"", L"", L""},
        {"//host/share/x.exe%00.txt", L"", L"", L""},
        {"tool.exe%E2%80%AEtxt.md", L"", L"", L""},
        {"ms-msdt://x\xE2\x80\xAEtxt.exe", L"", L"", L""},
        {"//./pipe/p06", L"", L"", L""},
        {"%5C%5C.%5CCOM1", L"", L"", L""},
        {"NUL.md", L"", L"", L""},
        {"sub/aux.txt", L"", L"", L""},
        {"//host/share/doc.txt", L"", L"\\\\host\\share\\doc.txt", L"host"},
        {"//host/share/sub", L"", L"\\\\host\\share\\sub", L"host"},
        {"%5C%5Chost%5Cshare%5Cx.exe", L"", L"\\\\host\\share\\x.exe", L"host"},
        {"file://host/share/doc.txt", L"", L"\\\\host\\share\\doc.txt", L"host"},
        {"//./UNC/host/share/doc.txt", L"", L"\\\\.\\UNC\\host\\share\\doc.txt", L"host"},
        {"tool.exe", L"", folder + L"tool.exe", L""},
        {"tool.pyz", L"", folder + L"tool.pyz", L""},
        {"page.html", L"", folder + L"page.html", L""},
        {"gemini://example.org/", L"", L"gemini://example.org/", L""},
        {"other.md#part", L"open " + folder + L"other.md", L"", L""},
        {".", L"open " + shown, L"", L""},
        {"https://example.org/\"x\"'y'", L"open https://example.org/%22x%22%27y%27", L"", L""},
        {"mailto:someone@example.org", L"open mailto:someone@example.org", L"", L""},
    };
    for (LinkSource source : {LinkSource::Markdown, LinkSource::Html, LinkSource::Notebook, LinkSource::Gemtext}) {
        for (const auto& c : kCases) {
            if (source == LinkSource::Gemtext && c.target.find_first_of(" ") != std::string::npos) continue;
            SCOPED_TRACE(c.target + " in " + std::string(1, "MHNG"[int(source)]));
            ASSERT_EQ(Run(L"load " + Write(LinkFileName(source), LinkDocumentOf(source, c.target))), L"window");
            Run(L"dialogs no");
            const RECT doc = DocRect(Run(L"docrect"));
            // Below the caption a notebook shows first, within the link's four lines.
            const std::wstring at = std::to_wstring(doc.left + 150) + L" " + std::to_wstring(doc.top + 70);
            for (bool menu : {false, true}) {
                Run(L"events");
                Run(L"shell");
                Run(L"questions");
                if (menu) {
                    Run(L"menu down enter");
                    Run(L"click " + at + L" right");
                } else {
                    Run(L"click " + at);
                }
                std::wstring events = Run(L"events");
                if (menu) {
                    EXPECT_NE(events.find(L"menu: down enter"), std::wstring::npos) << "the menu opened";
                }
                EXPECT_EQ(events.find(L"file "), std::wstring::npos) << testing::PrintToString(events);
                EXPECT_EQ(Run(L"shell"), c.shell) << (menu ? "from the menu" : "clicked");
                const std::wstring question = Run(L"questions");
                if (c.question.empty()) {
                    EXPECT_EQ(question, L"") << (menu ? "from the menu" : "clicked");
                } else {
                    EXPECT_NE(question.find(L"\n" + c.question + L"\n"), std::wstring::npos)
                        << testing::PrintToString(question);
                    if (!c.host.empty()) {
                        EXPECT_NE(question.find(L" " + c.host + L"\n"), std::wstring::npos) << "names the computer";
                    }
                }
            }
        }
    }
    // Only a Yes lets the file of another computer be touched, after the question, and the shell open it.
    ASSERT_EQ(Run(L"load " + Write(L"link.md", LinkDocumentOf(LinkSource::Markdown, "//host/share/doc.txt"))),
              L"window");
    Run(L"dialogs yes");
    Run(L"events");
    const RECT doc = DocRect(Run(L"docrect"));
    Run(L"click " + std::to_wstring(doc.left + 150) + L" " + std::to_wstring(doc.top + 40));
    EXPECT_EQ(Run(L"events"), L"modal Kestrana: yes\nfile \\\\host\\share\\doc.txt");
    EXPECT_EQ(Run(L"shell"), L"") << "the recorder refused the path: the file is missing";
}

// With web pictures on, no picture path of another computer and no device is ever opened, from Markdown,
// raw HTML, notebook cells and outputs.
TEST_F(Host, PicturesOfOtherComputersAndDevicesAreNeverOpened) {
    WritePrivateProfileStringW(L"Kestrana", L"WebImages", L"1", (folder + L"Kestrana.ini").c_str());
    Open();
    if (IsSkipped()) return;
    const char* const kSources[] = {
        "\\\\\\\\host\\\\share\\\\p01.png", "\\\\\\\\localhost\\\\c$\\\\p20.png", "\\\\\\\\host@SSL@443\\\\share\\\\p19.png",
        "\\\\\\\\.\\\\UNC\\\\host\\\\share\\\\p23.png", "%5C%5Chost%5Cshare%5Cp24.png", "/\\\\host/share/p25.png",
        "file://///host/share/p26.png", "//host/share/p27.png", "\\\\\\\\.\\\\pipe\\\\p06", "\\\\\\\\.\\\\CON",
        "\\\\\\\\.\\\\NUL", "\\\\\\\\.\\\\COM1", "AUX.png", "sub/nul.jpg"};
    // Each source is written with its backslashes doubled, as Markdown and JSON escape them.
    auto doubled = [](const std::string& text) {
        std::string out;
        for (char c : text) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
        return out;
    };
    std::string markdown, html, cells;
    for (const char* source : kSources) {
        std::string plain;
        for (const char* p = source; *p; ++p) {
            plain += *p;
            if (*p == '\\' && p[1] == '\\') ++p;
        }
        markdown += "![m](<" + std::string(source) + ">)\n\n";
        html += "<img src=\"" + plain + "\">\n\n";
        cells += std::string(cells.empty() ? "" : ",") +
                 "{\"cell_type\": \"markdown\", \"metadata\": {}, \"source\": [\"![n](<" + doubled(source) + ">)\"]}," +
                 "{\"cell_type\": \"code\", \"metadata\": {}, \"execution_count\": 1, \"source\": [\"x\"], \"outputs\": "
                 "[{\"output_type\": \"display_data\", \"metadata\": {}, \"data\": {\"text/html\": [\"<img src=\\\"" +
                 source + "\\\">\"]}}]}";
    }
    const std::string notebook = "{\"cells\": [" + cells + "], \"metadata\": {}, \"nbformat\": 4, \"nbformat_minor\": 5}\n";
    Run(L"events");
    for (const auto& file : {std::make_pair(L"pictures.md", markdown + html), std::make_pair(L"pictures.ipynb", notebook)}) {
        ASSERT_EQ(Run(std::wstring(L"load ") + Write(file.first, file.second)), L"window");
        Run(L"wait 300");
        Run(L"key end");
        Run(L"wait 300");
        const std::wstring events = Run(L"events");
        EXPECT_EQ(events.find(L"file "), std::wstring::npos) << testing::PrintToString(events);
    }
}

TEST_F(Host, TheAboutButtonOpensTheModalAboutWindow) {
    Open();
    if (IsSkipped()) return;
    const RECT doc = LoadAnsweringModals(L"copy.md", kCopyDoc);
    ASSERT_GT(doc.bottom, doc.top);
    const std::wstring about = L"click " + std::to_wstring(doc.left + 19) + L" " + std::to_wstring(doc.bottom + 15);
    Run(about);
    EXPECT_EQ(Run(L"events"), L"modal About Kestrana: closed");
    // The viewer goes on as before, and a second round leaves nothing behind.
    const int gdi = CountGdiHandles(), windows = CountProcessWindows();
    Run(about);
    EXPECT_EQ(Run(L"events"), L"modal About Kestrana: closed");
    EXPECT_EQ(CountGdiHandles(), gdi);
    EXPECT_EQ(CountProcessWindows(), windows);
    Run(L"key a ctrl");
    EXPECT_EQ(Copy(), L"Title\r\nFirst paragraph.\r\na\tb\r\n1\t2\r\n");
}

TEST_F(Host, TheContextMenuOpensOnARightClickAndRunsItsCommand) {
    Open();
    if (IsSkipped()) return;
    const RECT doc = LoadAnsweringModals(L"copy.md", kCopyDoc);
    ASSERT_GT(doc.bottom, doc.top);
    const std::wstring at = std::to_wstring(doc.left + 300) + L" " + std::to_wstring(doc.top + 200);
    Run(L"clipboard set unchanged");
    Run(L"click " + at + L" right");
    EXPECT_EQ(Run(L"events"), L"menu: esc");
    EXPECT_EQ(Copy(), L"unchanged");
    // Its second item, below Copy: Select all.
    Run(L"menu down down enter");
    Run(L"click " + at + L" right");
    EXPECT_EQ(Run(L"events"), L"menu: down down enter");
    EXPECT_EQ(Copy(), L"Title\r\nFirst paragraph.\r\na\tb\r\n1\t2\r\n");
}

TEST_F(Host, FindWithWholeWordsBackwardsAndMatchCase) {
    Open();
    if (IsSkipped()) return;
    ASSERT_EQ(Run(L"load " + Write(L"find.md", "concatenate Cat cat_food cat CAT\n")), L"window");
    // Flags: 1 find first, 2 match case, 4 whole words, 8 backwards. The result: 0 found, 1 not found.
    const struct {
        const wchar_t* search;
        const wchar_t* result;
        const wchar_t* selected;
    } kSteps[] = {
        {L"search 5 cat", L"0", L"Cat"},  {L"search 4 cat", L"0", L"cat"},  {L"search 4 cat", L"0", L"CAT"},
        {L"search 4 cat", L"1", L"CAT"},  {L"search 13 cat", L"0", L"CAT"}, {L"search 12 cat", L"0", L"cat"},
        {L"search 7 cat", L"0", L"cat"},  {L"search 3 CAT", L"0", L"CAT"},  {L"search 1 cat_", L"0", L"cat_"},
    };
    for (const auto& step : kSteps) {
        EXPECT_EQ(Run(step.search), step.result) << std::string(step.search, step.search + wcslen(step.search));
        EXPECT_EQ(Copy(), step.selected) << std::string(step.search, step.search + wcslen(step.search));
    }
}

// The host program's script mode, from a file and from standard input: its lines are read as UTF-8 and
// what it prints is UTF-8, so Hebrew and a middle dot are found and copied whole.
TEST_F(Host, ScriptModeFindsAndCopiesNonLatinText) {
    const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", dot = "\xC2\xB7";  // UTF-8 of U+05E9 ... and U+00B7
    const std::string text = "Middle " + hebrew + " here.\n\nname" + dot + "with" + dot + "dots\n";
    const std::wstring doc = Write(L"mixed.md", text);
    const std::string script = "load " + std::string(doc.begin(), doc.end()) + "\nsearch 1 " + hebrew +
                               "\ncopy\nsearch 1 e" + dot + "w\ncopy\nkey a ctrl\ncopy\n";
    const std::string expected = "> search 1 " + hebrew + "\r\n0\r\n> copy\r\n" + hebrew + "\r\n> search 1 e" + dot +
                                 "w\r\n0\r\n> copy\r\ne" + dot + "w\r\n> key a ctrl\r\n> copy\r\nMiddle " + hebrew +
                                 " here.\\r\\nname" + dot + "with" + dot + "dots\\r\\n\r\n";
    const std::wstring scriptFile = Write(L"script.txt", "\xEF\xBB\xBF" + script);
    const std::wstring options = L"\"" + plugin + L"\" --ini \"" + folder + L"host\\lsplugin.ini\" --script ";
    for (const std::wstring& source : {L"\"" + scriptFile + L"\"", std::wstring(L"-")}) {
        const std::string output = RunHostProgram(options + source, source == L"-" ? script : "");
        const size_t found = output.find("> search");
        ASSERT_NE(found, std::string::npos) << output;
        EXPECT_EQ(output.substr(found), expected) << std::string(source.begin(), source.end());
    }
}

TEST_F(Host, PrintsToThePdfPrinter) {
    REQUIRE_PRINTER();
    Open();
    if (IsSkipped()) return;
    const std::wstring job = JobName(L"host");
    DeletePdfsStartingWith(PrintJob().pdfFolder, job);
    ASSERT_EQ(Run(L"load " + Write(job + L".md", PrintParagraphs(60))), L"window");
    Run(L"events");
    // Cancelled, nothing is printed; answered OK, the job goes to the printer.
    EXPECT_EQ(Run(L"print"), L"0");
    EXPECT_EQ(Run(L"events").substr(0, 6), L"modal ");
    EXPECT_EQ(Run(L"print ok"), L"0");
    const std::wstring events = Run(L"events");
    EXPECT_EQ(events.substr(events.size() < 4 ? 0 : events.size() - 4), L": ok");
    const std::wstring pdf = CollectPdf(L"host");
    ASSERT_FALSE(pdf.empty()) << "no PDF for the job";
    std::ifstream in(std::string(pdf.begin(), pdf.end()), std::ios::binary);
    std::string head(5, '\0');
    in.read(&head[0], 5);
    EXPECT_EQ(head, "%PDF-");  // scripts/check-print.py reads its pages, numbers and text
    EXPECT_EQ(PdfsStartingWith(PrintJob().pdfFolder, job).size(), 0u) << "the cancelled job printed";
}

// The largest file the plug-in opens, made of real Markdown (the project's README) repeated: in a 32-bit host
// it must end in a shown document whose layout stopped at its bounds, or in no window at all, never in an
// access violation; and whichever it is, closing it gives back every object and nearly all the memory. A
// byte more than the limit is refused before it is read.
TEST_F(Host, LargestFileEndsShownOrRefusedAndGivesEverythingBack) {
    Open();
    if (IsSkipped()) return;
    const std::string piece = ReadTestData("../../README.md") + "\n\n";
    ASSERT_GT(piece.size(), 1000u);
    const size_t limit = size_t(64) * 1024 * 1024;  // the reader's limit
    std::string bytes;
    bytes.reserve(limit + 1);
    while (bytes.size() + piece.size() <= limit) bytes += piece;
    bytes += piece.substr(0, limit - bytes.size());
    ASSERT_EQ(bytes.size(), limit);
    const std::wstring small = Write(L"small.md", piece);
    const std::wstring large = Write(L"large.md", bytes);
    bytes += "x";
    const std::wstring over = Write(L"over.md", bytes);
    bytes = std::string();

    auto cycle = [&](const std::wstring& path) {
        ASSERT_EQ(Run(L"load " + path), L"window");
        Run(L"key end");
        Run(L"close");
    };
    // The warm-up takes what the system makes once and keeps: a document with scroll bars shown and closed,
    // and a load that fails followed by one that succeeds (after which wine keeps one more cached window
    // DC: a DC, its region and its bitmap).
    cycle(small);
    EXPECT_EQ(Run(L"load " + folder + L"missing.md"), L"none");
    cycle(small);
    const int gdi = CountGdiHandles(), windows = CountProcessWindows();
    const size_t memory = PrivateMemoryKiB();

    EXPECT_EQ(Run(L"load " + over), L"none");
    EXPECT_EQ(CountProcessWindows(), windows);

    const std::wstring loaded = Run(L"load " + large);
    ASSERT_TRUE(loaded == L"window" || loaded == L"none") << std::string(loaded.begin(), loaded.end());
    if (loaded == L"window") {
        // Shown: the first words of the file are on screen, and its end can be reached.
        Run(L"key k ctrl");
        Run(L"key end shift");
        EXPECT_EQ(Copy().substr(0, 8), L"Kestrana");
        Run(L"key k ctrl");
        Run(L"key end");
        EXPECT_GT(Pair(Run(L"scroll")).second, 100000);
        Run(L"close");
    }
    EXPECT_EQ(CountGdiHandles(), gdi);
    EXPECT_EQ(CountProcessWindows(), windows);
    EXPECT_LT(PrivateMemoryKiB(), memory + 128 * 1024) << "KiB before: " << memory;

    // The host and the plug-in go on as before.
    cycle(small);
    EXPECT_EQ(CountGdiHandles(), gdi);
    ASSERT_EQ(Run(L"load " + small), L"window");
    Run(L"command 3");
    EXPECT_EQ(Copy().substr(0, 8), L"Kestrana");
}

// The host closes the viewer and unloads the plug-in while its web pictures still download, then runs on:
// the downloads' threads end after the unload, and the libraries they used must still be there for the
// threads that those libraries started themselves. Runs against the local HTTPS server.
TEST_F(Host, UnloadingWhileWebPicturesDownloadLeavesTheHostRunning) {
    const char* port = std::getenv("KESTRANA_HTTPS_PORT");
    if (!port) GTEST_SKIP() << "no local HTTPS server (run through scripts/with-https-server.sh)";
    WritePrivateProfileStringW(L"Kestrana", L"WebImages", L"1", (folder + L"Kestrana.ini").c_str());
    Open();
    if (IsSkipped()) return;
    std::string doc;
    for (int i = 0; i < 12; ++i) {
        const std::string route = i % 4 == 3 ? "picture" : "slow";
        doc +=
            "![w](https://localhost:" + std::string(port) + "/" + route + "/unload-" + std::to_string(i) + ".png)\n\n";
    }
    ASSERT_EQ(Run(L"load " + Write(L"web.md", doc)), L"window");
    Run(L"wait 500");
    CloseHost(host);
    open = false;
    HMODULE still = nullptr;
    bool unloaded = false;
    for (int i = 0; i < 600 && !unloaded; ++i) {
        PumpMessages(0);
        Sleep(50);
        unloaded = !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, plugin.c_str(), &still);
    }
    EXPECT_TRUE(unloaded) << "the plug-in goes once its downloads have let go";
    // WinHTTP's own threads wake every few seconds while it keeps connections.
    for (int i = 0; i < 160; ++i) {
        PumpMessages(0);
        Sleep(50);
    }
}
