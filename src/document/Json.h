// Json.h - a lenient one-pass JSON reader (RFC 8259 syntax) for Jupyter notebooks.
//
// The reader never rejects its input: it keeps numbers as the text written, stops at the first error and
// keeps everything it had built up to it, so that a truncated notebook can still be shown. The same
// JsonValue tree is filled by the stricter theme-file reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class JsonKind : int32_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

struct JsonMember;

struct JsonValue {
    JsonKind kind = JsonKind::Null;
    std::string text;  // String: decoded UTF-8; Number: as written; Bool: "true" or "false"
    std::vector<JsonValue> items;
    std::vector<JsonMember> members;  // in file order; a repeated key is kept twice

    // The value of the first member with exactly this key, or a shared Null value.
    const JsonValue& Find(std::string_view key) const;
    // A String's text, or the concatenated String items of an Array (notebooks store multi-line text as
    // one string per line); empty for every other kind.
    std::string Text() const;
};

struct JsonMember {
    std::string key;
    JsonValue value;
};

// Containers nested deeper than this end the read: the reader recurses once per level, and a file of a
// million '[' must not exhaust the host's stack.
constexpr int kMaxJsonDepth = 500;

// What a read may build: once its values and their texts hold more than the ceiling, the read stops as at
// an error, keeping what it built, and says so (full).
struct JsonBudget {
    size_t ceiling = SIZE_MAX;
    size_t bytes = 0;  // what the values built so far hold, their containers' room included
    bool full = false;
};

struct NotebookJsonReader {
    std::string_view text;  // the whole input, not owned
    size_t pos = 0;
    bool ok = true;  // cleared by the first error, never set again
    JsonBudget* budget = nullptr;  // null for none

    // Counts the bytes a value's containers or text grew by; false, and the read stops, past the ceiling.
    bool Afford(size_t bytes);

    void SkipWhitespace();
    uint32_t ReadHex4();
    std::string ParseString();
    void ParseValue(JsonValue& value, int depth);
};

// The code point of a \u escape whose four digits gave unit and end at pos. A high surrogate is joined
// only with a \u escape of a low surrogate right after it, which pos then moves past; any other surrogate
// becomes U+FFFD, and an escape after it is left to be read on its own.
uint32_t JsonEscapeCodePoint(std::string_view text, size_t& pos, uint32_t unit);

// Reads the whole text into root (skipping a UTF-8 byte-order mark); returns whether it was valid JSON.
bool ReadNotebookJson(std::string_view text, JsonValue& root, JsonBudget* budget = nullptr);
