// Links and the clipboard: where each kind of target goes (anchors, toggles, web and mail addresses,
// files beside the document, and the targets that are asked about first), watched through the shell
// seam, and copying what the view shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "ViewerTestSupport.h"
#include "plugin/Clipboard.h"
#include "plugin/Exports.h"
#include "plugin/Find.h"
#include "plugin/Links.h"
#include "plugin/ViewerState.h"

namespace {

std::vector<std::wstring> g_opened;
std::vector<std::wstring> g_asked;
bool g_answer = false;

void RecordOpen(HWND, const std::wstring& target) { g_opened.push_back(target); }
bool RecordQuestion(HWND, const std::wstring& target) {
    g_asked.push_back(target);
    return g_answer;
}

// The shell seam pointed at the recorder for one test.
struct RecordedShell {
    LinkShell previous;
    RecordedShell() {
        g_opened.clear();
        g_asked.clear();
        g_answer = false;
        previous = SetLinkShell(LinkShell{RecordOpen, RecordQuestion});
    }
    ~RecordedShell() { SetLinkShell(previous); }
};

// A folder in the temporary folder with a document and the files its links name, removed with the test.
struct LinkFolder {
    std::wstring root;
    std::vector<std::wstring> files;
    std::vector<std::wstring> folders;
    LinkFolder() {
        wchar_t base[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, base);
        root = std::wstring(base) + L"kestrana-links";
        Folder(L"");
    }
    void Folder(const std::wstring& name) {
        std::wstring path = name.empty() ? root : root + L"\\" + name;
        CreateDirectoryW(path.c_str(), nullptr);
        folders.insert(folders.begin(), path);
    }
    std::wstring File(const std::wstring& name, const std::string& contents) {
        std::wstring path = root + L"\\" + name;
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(h, contents.data(), DWORD(contents.size()), &written, nullptr);
        CloseHandle(h);
        files.push_back(path);
        return path;
    }
    ~LinkFolder() {
        for (const auto& f : files) DeleteFileW(f.c_str());
        for (const auto& d : folders) RemoveDirectoryW(d.c_str());
    }
};

std::string LinkDocument() {
    std::string doc =
        "# Start\n\n"
        "[install](#Install-Guide) [nowhere](#nowhere) [setup](docs/setup.md#part) [missing](docs/gone.md) "
        "[web](https://example.com/a?b=1) [mail](MailTo:someone) [tool](tools/run.exe) [script](tools/run.ps1.) "
        "[custom](custom-app://do?x) [file url](file:///C:/Windows/notepad.exe)\n\n"
        "<details><summary>More</summary>\n\nHidden text\n\n</details>\n\n";
    for (int i = 0; i < 60; ++i) doc += "Paragraph " + std::to_string(i) + " of filler.\n\n";
    doc += "## Install Guide\n\n";
    for (int i = 0; i < 60; ++i) doc += "Later " + std::to_string(i) + ".\n\n";
    return doc;
}

struct LinkViewer {
    RecordedShell shell;
    LinkFolder folder;
    ParentWindow parent{640, 400};
    HWND main = nullptr;
    ViewerState* viewer = nullptr;
    LinkViewer() {
        ResetSettings();
        folder.Folder(L"docs");
        folder.Folder(L"tools");
        folder.File(L"docs\\setup.md", "# Setup\n");
        folder.File(L"tools\\run.exe", "");
        folder.File(L"tools\\run.ps1", "");
        std::wstring doc = folder.File(L"links.md", LinkDocument());
        main = LoadViewer(parent.hwnd, doc, 0);
        viewer = FindViewerState(main);
        Pump();
    }
    ~LinkViewer() {
        if (main) CloseViewer(main);
    }
    int LinkOf(const std::wstring& url) const {
        for (size_t i = 0; i < viewer->document.linkUrls.size(); ++i)
            if (viewer->document.linkUrls[i] == url) return int(i);
        return -1;
    }
    // Clicks the middle of the first run of the link id, scrolled into view first when needed.
    bool Click(int linkId) {
        for (const Run& run : viewer->layout.runs) {
            if (run.linkId != linkId) continue;
            POINT p = {(run.rect.left + run.rect.right) / 2 - viewer->scrollX + viewer->SideMargin(),
                       (run.rect.top + run.rect.bottom) / 2 - viewer->scrollY + viewer->TopMargin()};
            SendMessageW(viewer->docWindow, WM_LBUTTONDOWN, 0, PointParam(p.x, p.y));
            SendMessageW(viewer->docWindow, WM_LBUTTONUP, 0, PointParam(p.x, p.y));
            return true;
        }
        return false;
    }
};

std::wstring ClipboardText() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) return L"<no clipboard>";
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

}  // namespace

TEST(LinkTarget, ClassifiesTargetsInTheOrderTheyAreTried) {
    static const struct {
        const wchar_t* target;
        LinkTargetKind kind;
    } kCases[] = {
        {L"", LinkTargetKind::None},
        {L"#a://b", LinkTargetKind::Anchor},
        {L"https://example.com", LinkTargetKind::Web},
        {L"HTTP://example.com", LinkTargetKind::Web},
        {L"ftp://example.com", LinkTargetKind::OtherScheme},
        {L"file:///C:/x.txt", LinkTargetKind::OtherScheme},
        {L"my-app://open", LinkTargetKind::OtherScheme},
        {L"docs/http://x", LinkTargetKind::OtherScheme},
        {L"mailto:someone", LinkTargetKind::Mail},
        {L"MAILTO:x@y", LinkTargetKind::Mail},
        {L"docs/setup.md#part", LinkTargetKind::File},
        {L"ms-settings:display", LinkTargetKind::File},  // no "://": a file of that name beside the document
    };
    for (const auto& c : kCases)
        EXPECT_EQ(int(ClassifyLinkTarget(c.target)), int(c.kind)) << testing::PrintToString(std::wstring(c.target));
    EXPECT_EQ(LinkAnchorName(L"#Install%20Guide"), L"install guide");
    EXPECT_EQ(LinkAnchorName(L"#\u00C4"), std::wstring(1, wchar_t(std::towlower(L'\u00C4'))));
}

TEST(LinkTarget, FilePathsAreCutDecodedAndPutBesideTheDocument) {
    static const struct {
        const wchar_t* target;
        const wchar_t* path;
    } kCases[] = {
        {L"docs/setup.md#part", L"D:\\doc\\docs\\setup.md"},
        {L"a%20b.md?x=1#y", L"D:\\doc\\a b.md"},
        {L"C:/notes/x.md", L"C:\\notes\\x.md"},
        {L"//server/share/x.md", L"\\\\server\\share\\x.md"},
        {L"x", L"D:\\doc\\x"},
        {L"\\x.md", L"D:\\doc\\\\x.md"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(LinkFilePath(c.target, L"D:\\doc"), c.path) << testing::PrintToString(std::wstring(c.target));
}

TEST(LinkTarget, FilesThatCouldRunCodeAreRecognised) {
    static const struct {
        const wchar_t* path;
        bool runnable;
    } kCases[] = {
        {L"C:\\d\\notes.md", false},
        {L"C:\\d\\picture.png", false},
        {L"C:\\d\\README", false},
        {L"C:\\d.exe\\README", false},
        {L"C:\\d\\run.EXE", true},
        {L"C:\\d\\run.exe. . ", true},
        {L"C:\\d\\link.lnk", true},
        {L"C:\\d\\s.scr", true},
        {L"C:\\d\\setup.msi", true},
        {L"C:\\d\\a.ps1", true},
        {L"C:\\d\\a.vbs", true},
        {L"C:\\d\\a.js", true},
        {L"C:\\d\\a.jse", true},
        {L"C:\\d\\a.wsf", true},
        {L"C:\\d\\a.hta", true},
        {L"C:\\d\\a.cpl", true},
        {L"C:\\d\\a.jar", true},
        {L"C:\\d\\a.reg", true},
        {L"C:\\d\\a.custom", true},      // from the PATHEXT list below
        {L"C:\\d\\a.txt:hidden", true},  // a stream of the file
        {L"\\\\host\\share\\tool.bat", true},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(IsRunnableFilePath(c.path, L".COM;.EXE;;.CUSTOM"), c.runnable)
            << testing::PrintToString(std::wstring(c.path));
}

TEST(ViewerLinks, AnAnchorScrollsItsHeadingToTheTopAndAMissingOneMovesNothing) {
    LinkViewer v;
    ASSERT_NE(v.viewer, nullptr);
    ASSERT_TRUE(v.Click(v.LinkOf(L"#nowhere")));
    EXPECT_EQ(v.viewer->scrollY, 0);
    ASSERT_TRUE(v.Click(v.LinkOf(L"#Install-Guide")));
    ASSERT_EQ(v.viewer->layout.headingY.size(), 2u);
    const int landing = v.viewer->layout.headingY[1] + v.viewer->TopMargin() - v.viewer->scrollY;
    EXPECT_EQ(landing, ScaleForDpi(8, v.viewer->appearance.dpi));
    EXPECT_TRUE(g_opened.empty());
    EXPECT_TRUE(g_asked.empty());
}

TEST(ViewerLinks, AToggleOpensItsBlockAndKeepsTheTopLine) {
    LinkViewer v;
    ASSERT_NE(v.viewer, nullptr);
    int toggle = -1;
    for (const ::Run& run : v.viewer->layout.runs)
        if (run.linkId < -1) toggle = run.linkId;
    ASSERT_LT(toggle, -1);
    const size_t block = size_t(-(toggle + 2));
    EXPECT_EQ(v.viewer->layout.text.find(L"Hidden text"), std::wstring::npos);
    v.viewer->ScrollTo(0, ScaleForDpi(30, v.viewer->appearance.dpi));
    const int scrolled = v.viewer->scrollY;
    const int topOffset = v.viewer->layout.HitTestText(0, scrolled);
    ASSERT_TRUE(v.Click(toggle));
    EXPECT_EQ(v.viewer->expanded[block], 1);
    EXPECT_NE(v.viewer->layout.text.find(L"Hidden text"), std::wstring::npos);
    EXPECT_EQ(v.viewer->scrollY, scrolled);
    EXPECT_EQ(v.viewer->layout.HitTestText(0, v.viewer->scrollY), topOffset);
    ASSERT_TRUE(v.Click(toggle));
    EXPECT_EQ(v.viewer->expanded[block], 0);
}

TEST(ViewerLinks, TargetsGoToTheShellOrAreAskedAboutFirst) {
    LinkViewer v;
    ASSERT_NE(v.viewer, nullptr);
    const std::wstring root = v.folder.root;
    ASSERT_TRUE(v.Click(v.LinkOf(L"docs/setup.md#part")));
    ASSERT_TRUE(v.Click(v.LinkOf(L"docs/gone.md")));
    ASSERT_TRUE(v.Click(v.LinkOf(L"https://example.com/a?b=1")));
    ASSERT_TRUE(v.Click(v.LinkOf(L"MailTo:someone")));
    EXPECT_EQ(g_opened,
              (std::vector<std::wstring>{root + L"\\docs\\setup.md", L"https://example.com/a?b=1", L"MailTo:someone"}));
    EXPECT_TRUE(g_asked.empty()) << "documents, web and mail addresses open without a question";

    g_opened.clear();
    ASSERT_TRUE(v.Click(v.LinkOf(L"tools/run.exe")));
    ASSERT_TRUE(v.Click(v.LinkOf(L"tools/run.ps1.")));
    ASSERT_TRUE(v.Click(v.LinkOf(L"custom-app://do?x")));
    ASSERT_TRUE(v.Click(v.LinkOf(L"file:///C:/Windows/notepad.exe")));
    EXPECT_EQ(g_asked, (std::vector<std::wstring>{root + L"\\tools\\run.exe", root + L"\\tools\\run.ps1.",
                                                  L"custom-app://do?x", L"file:///C:/Windows/notepad.exe"}));
    EXPECT_TRUE(g_opened.empty()) << "a No opens nothing";

    g_asked.clear();
    g_answer = true;
    ASSERT_TRUE(v.Click(v.LinkOf(L"custom-app://do?x")));
    EXPECT_EQ(g_asked.size(), 1u);
    EXPECT_EQ(g_opened, std::vector<std::wstring>{L"custom-app://do?x"}) << "a Yes opens it unchanged";
}

TEST(ViewerClipboard, CopiesWhatTheViewShowsWithCrLf) {
    ResetSettings();
    ParentWindow parent;
    TempFile file(L"kestrana-copy.md", "First *paragraph*.\n\nSecond one.\n");
    HWND main = LoadViewer(parent.hwnd, file.path, 0);
    ASSERT_NE(main, nullptr);
    ViewerState* viewer = FindViewerState(main);
    const std::wstring& text = viewer->layout.text;
    viewer->selAnchor = 0;
    viewer->caret = int(text.find(L"one") + 3);
    EXPECT_EQ(SendViewerCommand(main, kCommandCopy, 0), kListOk);
    EXPECT_EQ(ClipboardText(), L"First paragraph.\r\nSecond one");

    CopyTextToClipboard(main, L"other");
    viewer->selAnchor = 6;
    viewer->caret = 15;
    {
        HeldKeys ctrl({VK_CONTROL});
        SendMessageW(viewer->docWindow, WM_KEYDOWN, 'C', 0);
    }
    EXPECT_EQ(ClipboardText(), L"paragraph");
    CopyTextToClipboard(main, L"other");
    {
        HeldKeys ctrl({VK_CONTROL});
        SendMessageW(viewer->docWindow, WM_KEYDOWN, VK_INSERT, 0);
    }
    EXPECT_EQ(ClipboardText(), L"paragraph");

    EXPECT_EQ(SendViewerCommand(main, kCommandSelectAll, 0), kListOk);
    EXPECT_EQ(SendViewerCommand(main, kCommandCopy, 0), kListOk);
    EXPECT_EQ(ClipboardText(), L"First paragraph.\r\nSecond one.\r\n");

    viewer->selAnchor = viewer->caret = 3;
    CopyTextToClipboard(main, L"kept");
    SendViewerCommand(main, kCommandCopy, 0);
    EXPECT_EQ(ClipboardText(), L"kept") << "an empty selection copies nothing";
    CloseViewer(main);
}

// A hard line break (two trailing spaces, a backslash, <br>) is a line feed of the shown text wherever it
// stands: copy keeps the two lines apart, find sees them apart (the phrase typed with a space finds them,
// the glued words do not), and the second line's offsets are where the layout draws it.
TEST(ViewerClipboard, HardLineBreaksAreLineFeedsOfTheShownText) {
    static const char* const kDocuments[] = {
        "first line  \nsecond line\n",
        "first line\\\nsecond line\n",
        "first line<br>second line\n",
        "# first line<br/>second line\n",
        "- first line  \n  second line\n",
        "> first line\\\n> second line\n",
        "| head |\n|---|\n| first line<br>second line |\n",
        "<div>\nfirst line<br>\nsecond line\n</div>\n",
        "first line <br> second line\n",
        "*first line* <br/>**second** line\n",
    };
    ResetSettings();
    ParentWindow parent;
    for (const char* markdown : kDocuments) {
        SCOPED_TRACE(markdown);
        TempFile file(L"kestrana-break.md", markdown);
        HWND main = LoadViewer(parent.hwnd, file.path, 0);
        ASSERT_NE(main, nullptr);
        ViewerState* viewer = FindViewerState(main);
        EXPECT_EQ(SendViewerCommand(main, kCommandSelectAll, 0), kListOk);
        EXPECT_EQ(SendViewerCommand(main, kCommandCopy, 0), kListOk);
        const std::wstring copied = ClipboardText();
        EXPECT_NE(copied.find(L"first line\r\nsecond line"), std::wstring::npos) << testing::PrintToString(copied);
        EXPECT_EQ(SearchViewerText(main, L"linesecond", FindFlag::First), kListError);
        ASSERT_EQ(SearchViewerText(main, L"First Line Second", FindFlag::First | FindFlag::WholeWords), kListOk);
        EXPECT_EQ(SendViewerCommand(main, kCommandCopy, 0), kListOk);
        EXPECT_EQ(ClipboardText(), L"first line\r\nsecond") << "the hit spans the break, copied as CR LF";
        ASSERT_EQ(SearchViewerText(main, L"second", FindFlag::First), kListOk);
        Layout& layout = viewer->layout;
        const int second = std::min(viewer->selAnchor, viewer->caret);
        const int lineIndex = layout.LineOfOffset(second);
        ASSERT_GE(lineIndex, 0);
        const LayoutLine& line = layout.lines[size_t(lineIndex)];
        EXPECT_NE(lineIndex, layout.LineOfOffset(int(layout.text.find(L"first")))) << "drawn on a line of its own";
        EXPECT_EQ(line.textStart, second);
        EXPECT_EQ(layout.text[size_t(second) - 1], L'\n');
        EXPECT_EQ(layout.HitTestText(line.left, (line.top + line.bottom) / 2), second);
        EXPECT_EQ(layout.OffsetRect(second).top, layout.CaretRect(second).top);
        CloseViewer(main);
    }
}
