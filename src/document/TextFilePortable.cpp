// Stand-in for the system's code-page conversions and file reading in the native sanitizer build. It
// knows UTF-8 and Windows-1252 (any other code page is read as Windows-1252); it exists so the readers can
// run under AddressSanitizer and libFuzzer, and need not match the system byte for byte.
#include "TextFile.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr wchar_t kReplacement = 0xFFFD;

// Windows-1252 differs from Latin-1 only in 0x80-0x9F; the five unassigned bytes map to the C1 controls
// of the same value, as the system does.
const uint16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Decodes one UTF-8 sequence at bytes[i]. Returns its length and the code point, or 0 for an ill-formed
// sequence, with `bad` set to the length of its maximal invalid prefix (at least 1).
size_t DecodeUtf8Sequence(const unsigned char* bytes, size_t count, size_t i, uint32_t& cp, size_t& bad) {
    const unsigned char lead = bytes[i];
    bad = 1;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        if (i + k >= count) return 0;
        const unsigned char c = bytes[i + k];
        if (c < low || c > high) return 0;
        low = 0x80;
        high = 0xBF;
        cp = cp << 6 | (c & 0x3F);
        bad = k + 1;
    }
    return length;
}

}  // namespace

bool DecodeBytes(unsigned codePage, const char* bytes, size_t count, std::wstring& text, bool strict) {
    text.clear();
    if (count == 0) return true;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    if (codePage != kCodePageUtf8) {
        text.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            const unsigned char c = p[i];
            text.push_back(c >= 0x80 && c < 0xA0 ? static_cast<wchar_t>(kWindows1252High[c - 0x80])
                                                 : static_cast<wchar_t>(c));
        }
        return true;
    }
    // UTF-8 never takes fewer bytes than UTF-16 units, so the text is reserved once. The units are decoded
    // into a small buffer and appended from there, so that the text is written once rather than cleared
    // first and then overwritten; ASCII, most of any document, is widened eight bytes at a time.
    text.reserve(count);
    constexpr size_t kBuffer = 4096;
    wchar_t buffer[kBuffer];  // flushed while eight more units always fit
    size_t i = 0, o = 0;
    while (i < count) {
        if (o >= kBuffer - 8) {
            text.append(buffer, o);
            o = 0;
        }
        if (i + 8 <= count) {
            uint64_t word;
            std::memcpy(&word, p + i, sizeof word);
            if ((word & 0x8080808080808080ull) == 0) {
                for (size_t k = 0; k < 8; ++k) buffer[o + k] = static_cast<wchar_t>(p[i + k]);
                i += 8;
                o += 8;
                continue;
            }
        }
        if (p[i] < 0x80) {
            buffer[o++] = static_cast<wchar_t>(p[i++]);
            continue;
        }
        uint32_t cp = 0;
        size_t bad = 1;
        const size_t length = DecodeUtf8Sequence(p, count, i, cp, bad);
        if (length == 0) {
            if (strict) {
                text.clear();
                return false;
            }
            buffer[o++] = kReplacement;
            i += bad;
            continue;
        }
        if (cp < 0x10000) {
            buffer[o++] = static_cast<wchar_t>(cp);
        } else {
            cp -= 0x10000;
            buffer[o++] = static_cast<wchar_t>(0xD800 + (cp >> 10));
            buffer[o++] = static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
        }
        i += length;
    }
    text.append(buffer, o);
    return true;
}

std::wstring Utf8ToWide(const std::string& utf8) {
    std::wstring text;
    DecodeBytes(kCodePageUtf8, utf8.data(), utf8.size(), text, false);
    return text;
}

std::string WideToUtf8(std::wstring_view wide) {
    std::string utf8;
    utf8.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        // wchar_t holds one UTF-16 unit even where it is 32 bits wide.
        uint32_t cp = static_cast<uint32_t>(wide[i]) & 0xFFFF;
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < wide.size()) {
            const uint32_t next = static_cast<uint32_t>(wide[i + 1]) & 0xFFFF;
            if (next >= 0xDC00 && next <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (next - 0xDC00);
                ++i;
            }
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = kReplacement;
        AppendUtf8(utf8, cp);
    }
    return utf8;
}

bool ReadFileBytes(const std::wstring& path, std::string& bytes) {
    std::FILE* file = std::fopen(WideToUtf8(path).c_str(), "rb");
    if (!file) return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    ok = size >= 0 && static_cast<unsigned long>(size) <= kMaxTextFileBytes && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        std::string buffer(static_cast<size_t>(size), '\0');
        size_t filled = 0;
        while (filled < buffer.size()) {
            const size_t got = std::fread(&buffer[filled], 1, buffer.size() - filled, file);
            if (got == 0) break;
            filled += got;
        }
        buffer.resize(filled);
        bytes = std::move(buffer);
    }
    std::fclose(file);
    return ok;
}
