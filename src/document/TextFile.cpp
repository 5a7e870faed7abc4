/*
 * Turns a file's bytes into UTF-16 text and picks the label that names its encoding, trying
 * byte-order marks first, then the zero-byte pattern of UTF-16 text, then strict UTF-8, and
 * falling back to Windows-1252. ReadTextFile chains ReadFileBytes and DecodeFileBytes. AppendUtf8
 * is the encoding direction, used one code point at a time.
 */
#include "TextFile.h"

const wchar_t* const kEncodingUtf16Le = L"UTF-16 LE";
const wchar_t* const kEncodingUtf16Be = L"UTF-16 BE";
const wchar_t* const kEncodingUtf8Bom = L"UTF-8 BOM";
const wchar_t* const kEncodingUtf8 = L"UTF-8";
const wchar_t* const kEncodingWindows1252 = L"Windows-1252";

namespace {

// UTF-16 is decoded by hand so that nothing is validated: unpaired surrogates and U+0000 pass through, and
// an odd last byte is dropped.
std::wstring DecodeUtf16(const std::string& bytes, size_t skip, bool bigEndian) {
    std::wstring text;
    // An odd trailing byte is dropped by the division; the callers here pass a skip of 2 only
    // after checking that at least two bytes exist.
    const size_t units = (bytes.size() - skip) / 2;
    text.resize(units);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + skip;
    for (size_t i = 0; i < units; ++i) {
        const unsigned first = p[2 * i], second = p[2 * i + 1];
        // The little-endian bytes 0x41 0x00 give U+0041.
        text[i] = static_cast<wchar_t>(bigEndian ? (first << 8 | second) : (second << 8 | first));
    }
    return text;
}

}  // namespace

void DecodeFileBytes(const std::string& bytes, std::wstring& text, std::wstring& encoding) {
    const auto b = [&bytes](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const size_t n = bytes.size();
    // The marks are tested before the zero-byte guesses, so a file that starts with FF FE is
    // always read as little-endian from byte 2.
    if (n >= 2 && b(0) == 0xFF && b(1) == 0xFE) {
        text = DecodeUtf16(bytes, 2, false);
        encoding = kEncodingUtf16Le;
    } else if (n >= 2 && b(0) == 0xFE && b(1) == 0xFF) {
        text = DecodeUtf16(bytes, 2, true);
        encoding = kEncodingUtf16Be;
    } else if (n >= 4 && b(0) != 0 && b(1) == 0 && b(3) == 0) {
        text = DecodeUtf16(bytes, 0, false);
        encoding = kEncodingUtf16Le;
    } else if (n >= 4 && b(0) == 0 && b(1) != 0 && b(2) == 0) {
        text = DecodeUtf16(bytes, 0, true);
        encoding = kEncodingUtf16Be;
    } else if (n >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
        // After a UTF-8 mark, decoding is lenient, so malformed bytes become replacements instead
        // of sending the file to Windows-1252.
        DecodeBytes(kCodePageUtf8, bytes.data() + 3, n - 3, text, false);
        encoding = kEncodingUtf8Bom;
    } else if (DecodeBytes(kCodePageUtf8, bytes.data(), n, text, true)) {
        encoding = kEncodingUtf8;
    } else {
        DecodeBytes(kCodePageWindows1252, bytes.data(), n, text, false);
        encoding = kEncodingWindows1252;
    }
    // A mark that survived decoding (a second one, or one the guess did not recognise) is not text.
    if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
}

bool ReadTextFile(const std::wstring& path, std::wstring& text, std::wstring& encoding) {
    std::string bytes;
    if (!ReadFileBytes(path, bytes)) return false;
    // The outputs are assigned only after the read succeeded, so a false return leaves them as
    // they were.
    std::wstring decoded, label;
    DecodeFileBytes(bytes, decoded, label);
    text = std::move(decoded);
    encoding = std::move(label);
    return true;
}

void AppendUtf8(std::string& out, uint32_t codePoint) {
    const uint32_t cp = codePoint;
    // U+00E9 takes the two-byte branch: 0xC0 | 3 gives 0xC3, and 0x80 | 0x29 gives 0xA9.
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}
