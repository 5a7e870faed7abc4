/*
 * Writes known bytes into scratch files and checks how ReadTextFile decodes them and which
 * encoding label it reports. It also covers the size limit, failure on a missing file, and the
 * UTF-8, UTF-16 and Windows-1252 conversion helpers. Each case gets its own ScratchFile, which the
 * test writes before reading and which removes itself when the case's scope ends. A failed read
 * leaves both outputs as they were.
 */
#include "document/TextFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;

// A scratch file in the temporary folder, removed when the test ends. The name carries a random part so
// that test runs going on at the same time never share a file.
struct ScratchFile {
    fs::path path;
    explicit ScratchFile(const std::string& name)
        : path(fs::temp_directory_path() / ("kestrana-" + std::to_string(std::random_device{}()) + "-" + name)) {}
    // Removal errors are captured in an error code, so the destructor never throws, for instance
    // when the file was never created.
    ~ScratchFile() {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
    void Write(const std::string& bytes) const {
        // Binary mode writes the bytes with no line-end translation, and trunc makes each Write
        // replace the earlier content.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
};

// Builds a wide string unit by unit, so that cases can hold embedded NULs and lone surrogates.
std::wstring Units(std::initializer_list<unsigned> units) {
    std::wstring s;
    for (unsigned u : units) s.push_back(static_cast<wchar_t>(u));
    return s;
}

}  // namespace

TEST(TextFile, GuessesEncodingFromBytes) {
    const struct {
        const char* name;
        std::string bytes;
        std::wstring text;
        const wchar_t* label;
    } kCases[] = {
        {"empty", std::string(), L"", L"UTF-8"},
        {"odd byte after LE mark", std::string("\xFF\xFE\x41", 3), L"", L"UTF-16 LE"},
        {"LE without mark", std::string("A\0B\0", 4), L"AB", L"UTF-16 LE"},
        {"BE without mark", std::string("\0A\0B", 4), L"AB", L"UTF-16 BE"},
        {"three bytes too short to guess", std::string("A\0B", 3), Units({'A', 0, 'B'}), L"UTF-8"},
        {"LE with bytes 1 and 3 zero", std::string("A\0\0\0", 4), Units({'A', 0}), L"UTF-16 LE"},
        {"BE mark, unpaired surrogate kept", std::string("\xFE\xFF\0A\xD8\x3D", 6), Units({'A', 0xD83D}),
         L"UTF-16 BE"},
        {"LE mark twice", std::string("\xFF\xFE\xFF\xFE" "A\0", 6), L"A", L"UTF-16 LE"},
        {"UTF-8 mark then invalid", std::string("\xEF\xBB\xBF\xFF" "A"), Units({0xFFFD, 'A'}), L"UTF-8 BOM"},
        {"UTF-8 mark twice", std::string("\xEF\xBB\xBF\xEF\xBB\xBF" "A"), L"A", L"UTF-8 BOM"},
        {"valid UTF-8", std::string("\xC3\xA4 \xF0\x9F\x98\x80"), Units({0xE4, ' ', 0xD83D, 0xDE00}), L"UTF-8"},
        {"invalid UTF-8 is Windows-1252", std::string("\xE9"), Units({0xE9}), L"Windows-1252"},
        {"Windows-1252 euro sign", std::string("\x80" "5"), Units({0x20AC, '5'}), L"Windows-1252"},
    };
    // Without a mark, four bytes with zeros at odd or even positions pick UTF-16 LE or BE, while
    // three bytes are too few to guess and are read as UTF-8. Repeated marks are skipped and an
    // odd trailing byte is dropped. Bytes that are not valid UTF-8 are read as Windows-1252,
    // unless a UTF-8 mark came first, in which case they become U+FFFD.
    for (const auto& c : kCases) {
        ScratchFile file("guess.txt");
        file.Write(c.bytes);
        // Both outputs start non-empty, so an empty result proves it was written.
        std::wstring text = L"old", label = L"old";
        ASSERT_TRUE(ReadTextFile(file.path.wstring(), text, label)) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_EQ(label, c.label) << c.name;
    }
}

TEST(TextFile, MissingFileLeavesOutputsAlone) {
    std::wstring text = L"keep", label = L"label";
    // With no such file the call fails and leaves both outputs untouched.
    EXPECT_FALSE(ReadTextFile((fs::temp_directory_path() / "kestrana-no-such-file.md").wstring(), text, label));
    EXPECT_EQ(text, L"keep");
    EXPECT_EQ(label, L"label");
}

TEST(TextFile, SizeLimitIsExactly64MiB) {
    ScratchFile file("limit.bin");
    file.Write("");
    // Extending the file fills it with zero bytes; each one reads as a single NUL unit, so the
    // text's length equals the byte count.
    fs::resize_file(file.path, kMaxTextFileBytes);  // sparse: all zero bytes, read as UTF-8 NULs
    std::wstring text, label;
    ASSERT_TRUE(ReadTextFile(file.path.wstring(), text, label));
    EXPECT_EQ(text.size(), kMaxTextFileBytes);
    EXPECT_EQ(label, L"UTF-8");

    // One byte over the limit is refused outright, and the outputs are left untouched.
    fs::resize_file(file.path, kMaxTextFileBytes + 1);
    text = L"keep";
    label = L"label";
    EXPECT_FALSE(ReadTextFile(file.path.wstring(), text, label));
    EXPECT_EQ(text, L"keep");
    EXPECT_EQ(label, L"label");
}

TEST(TextFile, Conversions) {
    EXPECT_EQ(Utf8ToWide(""), L"");
    EXPECT_EQ(Utf8ToWide("a\xC3\xA4"), Units({'a', 0xE4}));
    EXPECT_EQ(Utf8ToWide("\xF0\x9F\x98\x80"), Units({0xD83D, 0xDE00}));
    // An invalid byte becomes U+FFFD and a four-byte sequence becomes a surrogate pair; WideToUtf8
    // joins a pair back, while an unpaired surrogate of either half becomes the replacement
    // character's bytes.
    EXPECT_EQ(Utf8ToWide("a\xFF" "b"), Units({'a', 0xFFFD, 'b'}));
    EXPECT_EQ(WideToUtf8(L""), "");
    EXPECT_EQ(WideToUtf8(Units({0xD83D, 0xDE00, 'x'})), "\xF0\x9F\x98\x80x");
    EXPECT_EQ(WideToUtf8(Units({'a', 0xD83D})), "a\xEF\xBF\xBD");
    EXPECT_EQ(WideToUtf8(Units({0xDE00, 'a'})), "\xEF\xBF\xBD" "a");

    std::wstring text = L"old";
    EXPECT_TRUE(DecodeBytes(kCodePageUtf8, "", 0, text, true));
    EXPECT_EQ(text, L"");
    text = L"old";
    // An incomplete UTF-8 sequence makes decoding fail, and the text is left empty rather than
    // holding its old value.
    EXPECT_FALSE(DecodeBytes(kCodePageUtf8, "\xC3", 1, text, true));
    EXPECT_EQ(text, L"");
    EXPECT_TRUE(DecodeBytes(kCodePageWindows1252, "\xE4", 1, text, true));
    EXPECT_EQ(text, Units({0xE4}));
}

#ifdef _WIN32
TEST(TextFile, ReadsFileHeldOpenForWriting) {
    ScratchFile file("held-open.md");
    // Another handle holds the file open for writing and shares only reading, so the read below
    // succeeds only if ReadTextFile's own open permits writers.
    HANDLE writer = CreateFileW(file.path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writer, "# Log\n", 6, &written, nullptr));
    std::wstring text, label;
    EXPECT_TRUE(ReadTextFile(file.path.wstring(), text, label));
    EXPECT_EQ(text, L"# Log\n");
    // Closed only after the read, so that the read happens while the writer is open; closing it
    // before the scratch file's destructor lets that destructor remove the file.
    CloseHandle(writer);
}
#endif
