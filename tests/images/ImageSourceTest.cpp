/*
 * Tests the helpers that sort an image reference found in a document and judge the paths it
 * yields. ClassifyImageSource turns a source string into a kind (none, data URI, web or file) and
 * the text the caller goes on with, resolving relative names against the document's folder.
 * PathHost, PathNamesOtherHost and IsDevicePath then judge a Windows path. Each test walks a table
 * of inputs and expected results, streaming the input into every failure message so the failing
 * row names itself.
 */
#include "images/ImageSource.h"

#include <gtest/gtest.h>

namespace {

TEST(ClassifyImageSource, EachKindOfSource) {
    static const struct {
        const wchar_t* source;
        ImageSourceKind kind;
        const wchar_t* text;
    } kCases[] = {
        {L"", ImageSourceKind::None, L""},
        {L"data:image/png;base64,AAAA", ImageSourceKind::DataUri, L"AAAA"},
        {L"data:image/png,AAAA", ImageSourceKind::None, L""},
        {L"data:text/plain,a;base64,AAAA", ImageSourceKind::None, L""},
        {L"DATA:image/png;base64,AAAA", ImageSourceKind::File, L"C:\\doc\\DATA:image\\png;base64,AAAA"},
        {L"https://example.com/a.png?x#y", ImageSourceKind::Web, L"https://example.com/a.png?x#y"},
        {L"http://example.com/a.png", ImageSourceKind::Web, L"http://example.com/a.png"},
        {L"file://host/share/a.png", ImageSourceKind::Web, L"file://host/share/a.png"},
        {L"File:///C:/My%20Pictures/a.png?v=2", ImageSourceKind::File, L"C:\\My Pictures\\a.png"},
        {L"img/a%2Fb.png#frag", ImageSourceKind::File, L"C:\\doc\\img\\a\\b.png"},
        {L"/rooted.png", ImageSourceKind::File, L"C:\\doc\\rooted.png"},
        {L"//host/share/a.png", ImageSourceKind::File, L"\\\\host\\share\\a.png"},
        {L"?query-only", ImageSourceKind::None, L""},
        {L"%", ImageSourceKind::File, L"C:\\doc\\%"},
    };
    for (const auto& c : kCases) {
        // With the base C:\doc, "img/a%2Fb.png#frag" becomes C:\doc\img\a\b.png: %2F decodes to a
        // separator and the fragment goes. "/rooted.png" also lands under the base.
        ImageSourceRef ref = ClassifyImageSource(c.source, L"C:\\doc");
        // The kinds are compared as ints so that a failure prints numbers.
        EXPECT_EQ(int(ref.kind), int(c.kind)) << c.source;
        EXPECT_EQ(ref.text, c.text) << c.source;
    }
}

TEST(PathHost, LocalPathsHaveNoHost) {
    static const struct {
        const wchar_t* path;
        const wchar_t* host;
    } kCases[] = {
        {L"C:\\a.png", L""},
        {L"\\rooted", L""},
        {L"relative\\a.png", L""},
        {L"\\\\?\\C:\\a.png", L""},
        {L"\\\\.\\D:\\a.png", L""},
        {L"\\\\Server\\share\\a.png", L"server"},
        {L"//Server/share", L"server"},
        {L"\\\\server", L"server"},
        {L"\\\\?\\UNC\\Server\\share\\a.png", L"server"},
        {L"\\\\.\\unc\\server\\share", L"server"},
        {L"\\\\.\\pipe\\name", L"\\\\pipe"},
        {L"\\\\?\\GLOBALROOT\\Device\\Mup\\h\\s", L"\\\\globalroot"},
        {L"\\\\\\share", L"\\\\"},
    };
    for (const auto& c : kCases) EXPECT_EQ(PathHost(c.path), c.host) << c.path;
}

// The document's own host matches without regard to case or share, so a path on another share of
// srv is local. A drive path stays local under a UNC document.
TEST(PathNamesOtherHost, OnlyTheDocumentsOwnHostIsLocal) {
    EXPECT_FALSE(PathNamesOtherHost(L"C:\\x.png", L"C:\\doc"));
    EXPECT_TRUE(PathNamesOtherHost(L"\\\\evil\\s\\x.png", L"C:\\doc"));
    EXPECT_FALSE(PathNamesOtherHost(L"\\\\srv\\s\\img\\x.png", L"\\\\SRV\\s\\doc"));
    EXPECT_FALSE(PathNamesOtherHost(L"\\\\?\\UNC\\srv\\other\\x.png", L"\\\\srv\\s\\doc"));
    EXPECT_TRUE(PathNamesOtherHost(L"\\\\evil\\s\\x.png", L"\\\\srv\\s\\doc"));
    EXPECT_FALSE(PathNamesOtherHost(L"C:\\x.png", L"\\\\srv\\s\\doc")) << "a local path stays local";
}

// Reserved names count in any case and after any folder. This holds with an extension, a trailing
// space or dot, a stream suffix, a superscript digit, or a drive-relative form. Similar names such
// as console, com10, lpt and nul-x do not count, nor does a reserved name used as a folder.
TEST(IsDevicePath, DevicesInEverySpelling) {
    static const wchar_t* const kDevices[] = {L"\\\\.\\pipe\\p06",
                                              L"//./pipe/x",
                                              L"\\\\.\\CON",
                                              L"\\\\.\\NUL",
                                              L"\\\\.\\COM1",
                                              L"\\\\.\\C:",
                                              L"\\\\?\\GLOBALROOT\\Device\\Null",
                                              L"\\\\?\\Volume{0}\\x.png",
                                              L"\\??\\C:\\x.png",
                                              L"C:\\docs\\AUX.png",
                                              L"C:\\docs\\aux",
                                              L"C:\\docs\\Nul.tar.gz",
                                              L"C:\\docs\\con .txt",
                                              L"C:\\docs\\PRN.",
                                              L"C:\\docs\\lpt9",
                                              L"C:\\docs\\COM0.md",
                                              L"C:\\docs\\com\u00B9.png",
                                              L"C:\\docs\\CONOUT$",
                                              L"C:\\docs\\nul:stream",
                                              L"C:NUL",
                                              L"relative/con.png"};
    static const wchar_t* const kFiles[] = {
        L"C:\\docs\\a.png",        L"\\\\?\\C:\\docs\\a.png",     L"\\\\.\\D:\\a.png",
        L"\\\\host\\share\\a.png", L"\\\\?\\UNC\\host\\s\\a.png", L"\\\\.\\unc\\host\\s",
        L"C:\\docs\\console.png",  L"C:\\docs\\com10.png",        L"C:\\docs\\lpt.png",
        L"C:\\aux\\a.png",         L"C:\\docs\\nul-x.md"};
    for (const wchar_t* path : kDevices) EXPECT_TRUE(IsDevicePath(path)) << path;
    for (const wchar_t* path : kFiles) EXPECT_FALSE(IsDevicePath(path)) << path;
}

}  // namespace
