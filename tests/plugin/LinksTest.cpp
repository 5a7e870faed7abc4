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

// Filled by the recorder functions below and cleared by RecordedShell for each test.
std::vector<std::wstring> g_opened;
std::vector<std::wstring> g_asked;
std::vector<std::wstring> g_hosts;
// The answer every question gets; false means No, which RecordedShell sets.
bool g_answer = false;

void RecordOpen(HWND, const std::wstring& target) { g_opened.push_back(target); }
// Records the asked target and its host, then answers with g_answer; on Yes the viewer opens the
// same target, which the last test checks.
bool RecordQuestion(HWND, const LinkQuestion& question) {
    g_asked.push_back(question.target);
    g_hosts.push_back(question.host);
    return g_answer;
}

// The shell seam pointed at the recorder for one test.
struct RecordedShell {
    LinkShell previous;
    RecordedShell() {
        g_opened.clear();
        g_asked.clear();
        g_hosts.clear();
        g_answer = false;
        // SetLinkShell returns the seam it replaces, and the destructor puts it back so later
        // tests see the shell as before.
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
        // An empty name creates the root folder itself.
        Folder(L"");
        // As the viewer names the files it opens: in their long form.
        wchar_t full[MAX_PATH] = {};
        // GetLongPathNameW expands short-name parts of the temporary path, so expected paths match
        // the viewer's; root is replaced only when the call succeeded and the result fit in
        // MAX_PATH.
        const DWORD length = GetLongPathNameW(root.c_str(), full, MAX_PATH);
        if (length > 0 && length < MAX_PATH) root = full;
    }
    void Folder(const std::wstring& name) {
        std::wstring path = name.empty() ? root : root + L"\\" + name;
        CreateDirectoryW(path.c_str(), nullptr);
        // Each folder goes to the front, so the destructor removes children before their parents:
        // root, docs, tools are removed as tools, docs, root.
        folders.insert(folders.begin(), path);
    }
    std::wstring File(const std::wstring& name, const std::string& contents) {
        std::wstring path = root + L"\\" + name;
        // CREATE_ALWAYS overwrites a file left by an earlier run; the file's folder must already
        // exist.
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(h, contents.data(), DWORD(contents.size()), &written, nullptr);
        CloseHandle(h);
        files.push_back(path);
        return path;
    }
    ~LinkFolder() {
        // Files are deleted before folders, since RemoveDirectoryW fails on a folder that is not
        // empty.
        for (const auto& f : files) DeleteFileW(f.c_str());
        for (const auto& d : folders) RemoveDirectoryW(d.c_str());
    }
};

std::string LinkDocument() {
    // The first paragraph holds the links that the viewer tests click, each target matching one of
    // the files LinkViewer writes or meant to miss one.
    std::string doc =
        "# Start\n\n"
        "[install](#Install-Guide) [nowhere](#nowhere) [setup](docs/setup.md#part) [missing](docs/gone.md) "
        "[web](https://example.com/a?b=1) [mail](MailTo:someone) [tool](tools/run.exe) [script](tools/run.ps1.) "
        "[custom](custom-app://do?x)\n\n"
        "<details><summary>More</summary>\n\nHidden text\n\n</details>\n\n";
    // Sixty filler paragraphs push the second heading far below the first window, so the anchor
    // jump has to scroll.
    for (int i = 0; i < 60; ++i) doc += "Paragraph " + std::to_string(i) + " of filler.\n\n";
    doc += "## Install Guide\n\n";
    // More paragraphs after the heading leave room for it to be scrolled to the top.
    for (int i = 0; i < 60; ++i) doc += "Later " + std::to_string(i) + ".\n\n";
    return doc;
}

// Fixture whose members are built in order: the recording shell first, then the folder and its
// files, then the viewer. In reverse, the viewer is closed in the destructor body, the folder is
// removed and the shell is restored last.
struct LinkViewer {
    RecordedShell shell;
    LinkFolder folder;
    ParentWindow parent{640, 400};
    HWND main = nullptr;
    ViewerState* viewer = nullptr;
    LinkViewer() {
        ResetSettings();
        // Folders are made before the files inside them.
        folder.Folder(L"docs");
        folder.Folder(L"tools");
        folder.File(L"docs\\setup.md", "# Setup\n");
        folder.File(L"tools\\run.exe", "");
        folder.File(L"tools\\run.ps1", "");
        folder.File(L"tools\\a.zip", "");
        folder.File(L"docs\\notes.txt", "");
        // The document lies in root, so relative targets resolve against root.
        std::wstring doc = folder.File(L"links.md", LinkDocument());
        main = LoadViewer(parent.hwnd, doc, 0);
        viewer = FindViewerState(main);
        Pump();
    }
    ~LinkViewer() {
        if (main) CloseViewer(main);
    }
    // A link's id is its index in linkUrls; -1 is returned when no URL matches.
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
            // A press and release at the same point with no move between them act as a click.
            SendMessageW(viewer->docWindow, WM_LBUTTONDOWN, 0, PointParam(p.x, p.y));
            SendMessageW(viewer->docWindow, WM_LBUTTONUP, 0, PointParam(p.x, p.y));
            return true;
        }
        return false;
    }
};

// Returns a marker text when the clipboard cannot be opened and an empty string when it holds no
// Unicode text; the characters are copied before the memory is unlocked.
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
        {L"file:///C:/x.txt", LinkTargetKind::File},
        {L"FILE://host/x.txt", LinkTargetKind::File},
        {L"my-app://open", LinkTargetKind::OtherScheme},
        {L"docs/http://x", LinkTargetKind::OtherScheme},
        {L"mailto:someone", LinkTargetKind::Mail},
        {L"MAILTO:x@y", LinkTargetKind::Mail},
        {L"docs/setup.md#part", LinkTargetKind::File},
        {L"ms-settings:display", LinkTargetKind::File},  // no "://": a file of that name beside the document
    };
    // The cases show the order: empty is None, a leading '#' is an anchor even with "://", http
    // and https in any case are Web, file is File, any other "://" is OtherScheme even after a
    // path, mailto in any case is Mail, and the rest name files.
    for (const auto& c : kCases)
        EXPECT_EQ(int(ClassifyLinkTarget(c.target)), int(c.kind)) << testing::PrintToString(std::wstring(c.target));
    // The anchor name drops the '#', decodes percent escapes and lowercases, also outside ASCII.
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
        {L"%5C%5Chost%5Cs/x.md", L"\\\\host\\s\\x.md"},
        {L"file:///C:/My%20Docs/x.md?v=1", L"C:\\My Docs\\x.md"},
        {L"file://localhost/C:/x.md", L"C:\\x.md"},
        {L"file://Host/share/x.md", L"\\\\Host\\share\\x.md"},
        {L"file:////host/share/x.md", L"\\\\host\\share\\x.md"},
        {L"file://///host/share/x.md", L"\\\\host\\share\\x.md"},
        {L"file:///%2F%2Fhost/x.md", L"\\\\host\\x.md"},
    };
    // Query and fragment are cut, escapes decoded, slashes turned into backslashes and relative
    // paths joined to the base folder. File URLs drop localhost, turn a host into a UNC path and
    // collapse extra slashes.
    for (const auto& c : kCases)
        EXPECT_EQ(LinkFilePath(c.target, L"D:\\doc"), c.path) << testing::PrintToString(std::wstring(c.target));
}

// Only what a document viewer can call inert opens without a question; every other type is asked about.
TEST(LinkTarget, OnlyInertTypesOpenWithoutAQuestion) {
    static const wchar_t* const kInert[] = {
        L"C:\\d\\notes.md",    L"C:\\d\\nb.IPYNB", L"C:\\d\\g.gmi",        L"C:\\d\\a.txt",    L"C:\\d\\a.pdf",
        L"C:\\d\\picture.png", L"C:\\d\\p.JPEG",   L"C:\\d\\song.mp3",     L"C:\\d\\clip.mp4", L"C:\\d\\report.docx",
        L"C:\\d\\sheet.ods",   L"C:\\d\\a.md. . ", L"\\\\?\\C:\\d\\a.txt", L"C:\\d.exe\\a.txt"};
    static const wchar_t* const kAsked[] = {L"C:\\d\\README",  L"C:\\d\\run.EXE",      L"C:\\d\\run.exe. . ",
                                            L"C:\\d\\a.pyz",   L"C:\\d\\a.pyc",        L"C:\\d\\a.sh",
                                            L"C:\\d\\a.jnlp",  L"C:\\d\\a.ahk",        L"C:\\d\\a.appinstaller",
                                            L"C:\\d\\a.docm",  L"C:\\d\\a.doc",        L"C:\\d\\a.theme",
                                            L"C:\\d\\a.rdp",   L"C:\\d\\a.search-ms",  L"C:\\d\\a.searchConnector-ms",
                                            L"C:\\d\\a.iso",   L"C:\\d\\a.vhd",        L"C:\\d\\a.html",
                                            L"C:\\d\\a.mht",   L"C:\\d\\a.svg",        L"C:\\d\\a.zip",
                                            L"C:\\d\\a.csv",   L"C:\\d\\a.txt:hidden", L"C:\\d\\a.exe:x.txt",
                                            L"C:\\d\\.txt\\x", L"C:\\d\\a.txt\\"};
    // Extension case and trailing dots and spaces do not matter, a "\\?\" prefix is accepted, and
    // only the last part's extension counts, so a ".exe" folder does not make its text file asked
    // about.
    for (const wchar_t* path : kInert) EXPECT_TRUE(IsInertFilePath(path)) << testing::PrintToString(std::wstring(path));
    // Asked about: no extension, programs and scripts, archives, disk images, web pages, macro
    // documents, stream names after a colon, a ".txt" folder and a trailing backslash.
    for (const wchar_t* path : kAsked)
        EXPECT_FALSE(IsInertFilePath(path)) << testing::PrintToString(std::wstring(path));
}

TEST(LinkTarget, AddressesReachTheShellPercentEncoded) {
    static const struct {
        const wchar_t* address;
        const wchar_t* shell;
    } kCases[] = {
        {L"https://example.com/a?b=1&c=%20#top", L"https://example.com/a?b=1&c=%20#top"},
        {L"https://example.com/\" --gpu-launcher=\"calc.exe & x",
         L"https://example.com/%22%20--gpu-launcher=%22calc.exe%20&%20x"},
        {L"https://x/'<a>`{b}|c^", L"https://x/%27%3Ca%3E%60%7Bb%7D%7Cc%5E"},
        {L"https://evil.example\\@good.example/a\\b?c\\d", L"https://evil.example/@good.example/a/b?c%5Cd"},
        {L"custom-app://a\\b\\", L"custom-app://a%5Cb%5C"},
        {L"https://x/\tA\x7F\u0085", L"https://x/%09A%7F%C2%85"},
        {L"ms-msdt://x\u202Etxt.exe", L"ms-msdt://x%E2%80%AEtxt.exe"},
        {L"https://de.wikipedia.org/wiki/Stra\u00DFe", L"https://de.wikipedia.org/wiki/Stra\u00DFe"},
    };
    // Quotes, spaces and characters such as < > ` { } | ^ ' are percent-encoded while existing
    // escapes stay. For web addresses backslashes become slashes before the query and %5C after
    // it; in other schemes every backslash becomes %5C. Controls and bidirectional marks become
    // their UTF-8 bytes, while other non-ASCII letters such as ß are kept.
    for (const auto& c : kCases)
        EXPECT_EQ(ShellSafeAddress(c.address), c.shell) << testing::PrintToString(std::wstring(c.address));
    // The C0 and C1 controls, DEL, the Arabic letter mark, the directional marks, embeddings,
    // overrides and isolates all count.
    for (wchar_t c : {L'\0', L'\x1F', L'\x7F', L'\x9F', L'\u061C', L'\u200E', L'\u200F', L'\u202A', L'\u202E',
                      L'\u2066', L'\u2069'})
        EXPECT_TRUE(IsControlOrBidiCharacter(c)) << int(c);
    EXPECT_EQ(VisibleLinkText(L"ms-msdt://x\u202Etxt.exe"), L"ms-msdt://x%E2%80%AEtxt.exe");
    // VisibleLinkText escapes only controls and bidirectional marks: the space and the Hebrew
    // letter stay, the tab and U+2067 are escaped.
    EXPECT_EQ(VisibleLinkText(L"a b\tc\u05D0\u2067"), L"a b%09c\u05D0%E2%81%A7");
    for (wchar_t c : {L' ', L'~', L'\u00A0', L'\u200D', L'\u2070', L'\u05D0'})
        EXPECT_FALSE(IsControlOrBidiCharacter(c)) << int(c);
}

TEST(ViewerLinks, AnAnchorScrollsItsHeadingToTheTopAndAMissingOneMovesNothing) {
    LinkViewer v;
    ASSERT_NE(v.viewer, nullptr);
    // An anchor naming no heading leaves the view where it was.
    ASSERT_TRUE(v.Click(v.LinkOf(L"#nowhere")));
    EXPECT_EQ(v.viewer->scrollY, 0);
    ASSERT_TRUE(v.Click(v.LinkOf(L"#Install-Guide")));
    ASSERT_EQ(v.viewer->layout.headingY.size(), 2u);
    // headingY holds one entry per heading, here Start and Install Guide; the jump puts the second
    // heading 8 pixels, scaled for the DPI, below the top of the window.
    const int landing = v.viewer->layout.headingY[1] + v.viewer->TopMargin() - v.viewer->scrollY;
    EXPECT_EQ(landing, ScaleForDpi(8, v.viewer->appearance.dpi));
    // Anchors never reach the shell.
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
    // A toggle's block index is -(id + 2): id -2 gives block 0, id -3 gives block 1.
    const size_t block = size_t(-(toggle + 2));
    // While collapsed, the hidden text is absent from the shown text.
    EXPECT_EQ(v.viewer->layout.text.find(L"Hidden text"), std::wstring::npos);
    v.viewer->ScrollTo(0, ScaleForDpi(30, v.viewer->appearance.dpi));
    const int scrolled = v.viewer->scrollY;
    // The text offset at the window's top-left is noted so the expansion can be checked to keep
    // the same line on top.
    const int topOffset = v.viewer->layout.HitTestText(0, scrolled);
    ASSERT_TRUE(v.Click(toggle));
    EXPECT_EQ(v.viewer->expanded[block], 1);
    EXPECT_NE(v.viewer->layout.text.find(L"Hidden text"), std::wstring::npos);
    EXPECT_EQ(v.viewer->scrollY, scrolled);
    EXPECT_EQ(v.viewer->layout.HitTestText(0, v.viewer->scrollY), topOffset);
    ASSERT_TRUE(v.Click(toggle));
    // A second click collapses the block again.
    EXPECT_EQ(v.viewer->expanded[block], 0);
}

// Each target of a document, answered No: what reaches the shell, and what is asked about first (with the
// computer named for a file on another one). "@" stands for the document's folder.
TEST(ViewerLinks, TargetsGoToTheShellOrAreAskedAboutFirst) {
    LinkViewer v;
    ASSERT_NE(v.viewer, nullptr);
    static const struct {
        const wchar_t* target;
        const wchar_t* opened;  // with every question answered No
        const wchar_t* asked;
        const wchar_t* host;
    } kCases[] = {
        {L"docs/setup.md#part", L"@\\docs\\setup.md", L"", L""},
        {L"docs/../docs/notes.txt", L"@\\docs\\notes.txt", L"", L""},
        {L"docs", L"@\\docs", L"", L""},
        {L"docs/gone.md", L"", L"", L""},
        {L"https://example.com/a?b=1", L"https://example.com/a?b=1", L"", L""},
        {L"https://example.com/\" x=\"y", L"https://example.com/%22%20x=%22y", L"", L""},
        {L"MailTo:someone", L"MailTo:someone", L"", L""},
        {L"tools/run.exe", L"", L"@\\tools\\run.exe", L""},
        {L"tools/run.ps1.", L"", L"@\\tools\\run.ps1", L""},
        {L"tools/a.zip", L"", L"@\\tools\\a.zip", L""},
        {L"custom-app://do?x", L"", L"custom-app://do?x", L""},
        {L"custom-app://do?a b", L"", L"custom-app://do?a%20b", L""},
        // Controls and bidirectional marks, written or escaped, name no file: a beep, nothing asked.
        {L"tools/run.exe%00.txt", L"", L"", L""},
        {L"docs/setup.md%0A", L"", L"", L""},
        {L"tools/run%E2%80%AEtxt.exe", L"", L"", L""},
        {L"custom-app://x%00y", L"", L"", L""},
        // Devices are never opened, nor asked about.
        {L"//./pipe/x", L"", L"", L""},
        {L"%5C%5C.%5CCON", L"", L"", L""},
        {L"docs/NUL.md", L"", L"", L""},
        {L"docs/com1 .txt", L"", L"", L""},
        // Files of other computers are asked about, naming the computer, before anything touches them.
        {L"//host/share/doc.txt", L"", L"\\\\host\\share\\doc.txt", L"host"},
        {L"%5C%5CHost%5Cshare%5Csub", L"", L"\\\\Host\\share\\sub", L"Host"},
        {L"file://server/share/x.exe", L"", L"\\\\server\\share\\x.exe", L"server"},
        {L"file://///server/share/x.md", L"", L"\\\\server\\share\\x.md", L"server"},
        {L"//%3F/UNC/wd@SSL@443/s/x.md", L"", L"\\\\?\\UNC\\wd@SSL@443\\s\\x.md", L"wd@SSL@443"},
        {L"//?/UNC/host/x.md", L"", L"", L""},  // cut at its "?": "\\\\" names no computer
    };
    const std::wstring root = v.folder.root;
    // Replaces a leading '@' with the real folder; other texts are returned as written.
    auto expand = [&](const wchar_t* text) {
        std::wstring out(text);
        if (!out.empty() && out[0] == L'@') out = root + out.substr(1);
        return out;
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.target)));
        g_opened.clear();
        g_asked.clear();
        g_hosts.clear();
        // OpenLink takes the target as written, so each case goes the same way a click would, with
        // every question answered No.
        v.viewer->OpenLink(c.target);
        // An empty expected text means the shell must not be called at all.
        EXPECT_EQ(g_opened, *c.opened ? std::vector<std::wstring>{expand(c.opened)} : std::vector<std::wstring>{});
        EXPECT_EQ(g_asked, *c.asked ? std::vector<std::wstring>{expand(c.asked)} : std::vector<std::wstring>{});
        // Hosts are only compared when a question was asked.
        if (*c.asked) {
            EXPECT_EQ(g_hosts, std::vector<std::wstring>{c.host});
        }
    }

    // Clicks take the same way; a Yes opens what the question named.
    g_opened.clear();
    g_asked.clear();
    ASSERT_TRUE(v.Click(v.LinkOf(L"docs/setup.md#part")));
    ASSERT_TRUE(v.Click(v.LinkOf(L"tools/run.exe")));
    // With No, the Markdown file opens directly and the program is only asked about, never opened.
    EXPECT_EQ(g_opened, std::vector<std::wstring>{root + L"\\docs\\setup.md"});
    EXPECT_EQ(g_asked, std::vector<std::wstring>{root + L"\\tools\\run.exe"});
    g_opened.clear();
    g_asked.clear();
    // With Yes, each asked target is opened, in the order of the clicks.
    g_answer = true;
    ASSERT_TRUE(v.Click(v.LinkOf(L"custom-app://do?x")));
    ASSERT_TRUE(v.Click(v.LinkOf(L"tools/run.exe")));
    EXPECT_EQ(g_asked, g_opened);
    EXPECT_EQ(g_opened, (std::vector<std::wstring>{L"custom-app://do?x", root + L"\\tools\\run.exe"}));
}

TEST(ViewerClipboard, CopiesWhatTheViewShowsWithCrLf) {
    ResetSettings();
    ParentWindow parent;
    TempFile file(L"kestrana-copy.md", "First *paragraph*.\n\nSecond one.\n");
    HWND main = LoadViewer(parent.hwnd, file.path, 0);
    ASSERT_NE(main, nullptr);
    ViewerState* viewer = FindViewerState(main);
    const std::wstring& text = viewer->layout.text;
    // The selection runs from the start to just after "one": the copy holds the shown text without
    // Markdown marks and with CR LF between paragraphs.
    viewer->selAnchor = 0;
    viewer->caret = int(text.find(L"one") + 3);
    EXPECT_EQ(SendViewerCommand(main, kCommandCopy, 0), kListOk);
    EXPECT_EQ(ClipboardText(), L"First paragraph.\r\nSecond one");

    // Putting other text on the clipboard first proves the following key copied anew.
    CopyTextToClipboard(main, L"other");
    // Offsets 6 to 15 cover the nine letters of "paragraph" in "First paragraph.".
    viewer->selAnchor = 6;
    viewer->caret = 15;
    {
        // HeldKeys keeps Ctrl down for its scope, so the key message sees Ctrl+C and then
        // Ctrl+Insert.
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
    // Select all also takes the last paragraph's ending, copied as CR LF.
    EXPECT_EQ(ClipboardText(), L"First paragraph.\r\nSecond one.\r\n");

    // Caret and anchor at the same offset make an empty selection, so the clipboard keeps "kept".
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
    // Each document writes the break differently: trailing spaces, a backslash, <br> inline, in a
    // heading, in a list item, in a quote, in a table cell, in an HTML block, with spaces around
    // it and between emphasis.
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
        // The two words around the break are not glued into one, so this search fails.
        EXPECT_EQ(SearchViewerText(main, L"linesecond", FindFlag::First), kListError);
        // The whole-word search across the space matches across the line feed, regardless of case;
        // the copy of the hit turns it into CR LF.
        ASSERT_EQ(SearchViewerText(main, L"First Line Second", FindFlag::First | FindFlag::WholeWords), kListOk);
        EXPECT_EQ(SendViewerCommand(main, kCommandCopy, 0), kListOk);
        EXPECT_EQ(ClipboardText(), L"first line\r\nsecond") << "the hit spans the break, copied as CR LF";
        ASSERT_EQ(SearchViewerText(main, L"second", FindFlag::First), kListOk);
        Layout& layout = viewer->layout;
        // The hit's start is the smaller of anchor and caret, whichever way the search left them.
        const int second = std::min(viewer->selAnchor, viewer->caret);
        const int lineIndex = layout.LineOfOffset(second);
        ASSERT_GE(lineIndex, 0);
        const LayoutLine& line = layout.lines[size_t(lineIndex)];
        EXPECT_NE(lineIndex, layout.LineOfOffset(int(layout.text.find(L"first")))) << "drawn on a line of its own";
        EXPECT_EQ(line.textStart, second);
        // The character just before the second line's start is the line feed itself.
        EXPECT_EQ(layout.text[size_t(second) - 1], L'\n');
        // A hit test at the left edge, halfway down the line, gives back the line's first offset.
        EXPECT_EQ(layout.HitTestText(line.left, (line.top + line.bottom) / 2), second);
        // The offset's rectangle and the caret's rectangle agree on the line's top.
        EXPECT_EQ(layout.OffsetRect(second).top, layout.CaretRect(second).top);
        CloseViewer(main);
    }
}
