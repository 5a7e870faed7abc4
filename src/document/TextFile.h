// TextFile.h - reading document files and converting between UTF-8 and UTF-16.
//
// ReadTextFile loads a whole file, guesses its encoding from its first bytes (byte-order marks, the zero
// bytes of UTF-16 text, valid UTF-8, else Windows-1252) and hands back UTF-16 text with a short label for
// the status bar. This header is also the one seam between the portable readers and the platform: the
// code-page conversions and the raw file read are defined by TextFileWin32.cpp (the system's conversions)
// or, in the native sanitizer build, by the stand-in TextFilePortable.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The encoding labels shown in the status bar, exactly as the viewer displays them.
extern const wchar_t* const kEncodingUtf16Le;
extern const wchar_t* const kEncodingUtf16Be;
extern const wchar_t* const kEncodingUtf8Bom;
extern const wchar_t* const kEncodingUtf8;
extern const wchar_t* const kEncodingWindows1252;

constexpr unsigned kCodePageUtf8 = 65001;
constexpr unsigned kCodePageWindows1252 = 1252;

// Files above 64 MiB are refused: the raw bytes are held in one buffer and the UTF-16 text needs up to
// twice as much again, all inside the host's process.
constexpr size_t kMaxTextFileBytes = 64u * 1024u * 1024u;

// Reads and decodes the file. False when it cannot be opened, its size cannot be read or it exceeds
// kMaxTextFileBytes; text and encoding are then left untouched.
bool ReadTextFile(const std::wstring& path, std::wstring& text, std::wstring& encoding);

// Guesses the encoding of a file's bytes and decodes them (the decoding half of ReadTextFile).
void DecodeFileBytes(const std::string& bytes, std::wstring& text, std::wstring& encoding);

// Appends the UTF-8 form of a code point up to U+10FFFF, without a range check: a lone surrogate (which a
// JSON escape can carry) becomes its three-byte form, which every UTF-8 decoder then reads as malformed.
void AppendUtf8(std::string& out, uint32_t codePoint);

// Platform side of the seam.

// Converts bytes of the given code page into text (emptied first). With strict set, invalid input is
// refused. False when the conversion yields no characters for a non-empty input.
bool DecodeBytes(unsigned codePage, const char* bytes, size_t count, std::wstring& text, bool strict);

// Malformed UTF-8 becomes U+FFFD.
std::wstring Utf8ToWide(const std::string& utf8);

// Unpaired surrogates become the UTF-8 form of U+FFFD.
std::string WideToUtf8(std::wstring_view wide);

// Reads the whole file into bytes, keeping what was read when a read fails part-way. False when the file
// cannot be opened, its size cannot be read or it exceeds kMaxTextFileBytes.
bool ReadFileBytes(const std::wstring& path, std::string& bytes);
