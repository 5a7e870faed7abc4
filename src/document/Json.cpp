/*
 * Reads JSON text into a JsonValue tree in one recursive pass. ReadNotebookJson sets up a
 * NotebookJsonReader over the text and calls ParseValue on the root, which recurses once per
 * nested container. Every error clears `ok` and returns at once, so the values built up to that
 * point stay in the tree. When a JsonBudget is given, Afford charges it for each growth of a
 * container's room and each string's heap memory; passing its ceiling marks it full and ends the
 * read like an error.
 */
#include "Json.h"

#include "TextFile.h"

namespace {

// The shared Null that Find returns by reference when no key matches; being static, that reference
// stays valid after the call.
const JsonValue kNullValue;

// The members an object is given room for with its first.
constexpr size_t kFirstMembers = 4;

bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A number is taken as the longest run of these bytes, with its grammar unchecked, and kept as
// written.
bool IsNumberByte(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Needs pos <= text.size(); the size test runs first, so compare never reads past the end.
bool StartsWithAt(std::string_view text, size_t pos, std::string_view word) {
    return text.size() - pos >= word.size() && text.compare(pos, word.size(), word) == 0;
}

}  // namespace

uint32_t JsonEscapeCodePoint(std::string_view text, size_t& pos, uint32_t unit) {
    constexpr uint32_t kReplacement = 0xFFFD;
    if (unit < 0xD800 || unit > 0xDFFF) return unit;
    if (unit > 0xDBFF || !StartsWithAt(text, pos, "\\u") || text.size() - pos < 6) return kReplacement;
    uint32_t low = 0;
    for (size_t i = pos + 2; i < pos + 6; ++i) {
        const int digit = HexDigit(text[i]);
        if (digit < 0) return kReplacement;
        low = low << 4 | static_cast<uint32_t>(digit);
    }
    if (low < 0xDC00 || low > 0xDFFF) return kReplacement;
    pos += 6;
    return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
}

// A linear scan in file order, so with a repeated key the first one wins.
const JsonValue& JsonValue::Find(std::string_view key) const {
    for (const JsonMember& member : members) {
        if (member.key == key) return member.value;
    }
    return kNullValue;
}

// For an Array, items of any other kind are skipped, so they add nothing to the joined text.
std::string JsonValue::Text() const {
    if (kind == JsonKind::String) return text;
    std::string joined;
    if (kind == JsonKind::Array) {
        for (const JsonValue& item : items) {
            if (item.kind == JsonKind::String) joined += item.text;
        }
    }
    return joined;
}

void NotebookJsonReader::SkipWhitespace() {
    while (pos < text.size() && IsJsonSpace(text[pos])) ++pos;
}

// Fewer than four units left is an error; otherwise pos always moves on by four.
uint32_t NotebookJsonReader::ReadHex4() {
    if (text.size() - pos < 4) {
        ok = false;
        return 0;
    }
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        const int digit = HexDigit(text[pos + i]);
        if (digit < 0) break;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    pos += 4;
    return value;
}

// Expects pos on the opening quote and leaves it just past the closing one; an unterminated string
// still returns what it decoded.
std::string NotebookJsonReader::ParseString() {
    std::string out;
    ++pos;
    while (pos < text.size()) {
        // Plain bytes are copied in runs: notebook strings are mostly long base64 pictures and source lines.
        size_t run = pos;
        while (run < text.size() && text[run] != '"' && text[run] != '\\') ++run;
        out.append(text.data() + pos, run - pos);
        pos = run;
        if (pos >= text.size()) break;
        if (text[pos] == '"') {
            ++pos;
            return out;
        }
        // A backslash as the last unit leaves the string unterminated.
        if (pos + 1 >= text.size()) {
            pos = text.size();
            break;
        }
        const char escape = text[pos + 1];
        pos += 2;
        switch (escape) {
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                const uint32_t unit = ReadHex4();
                // An error in the four hex digits returns at once, with ok already cleared.
                if (!ok) return out;
                AppendUtf8(out, JsonEscapeCodePoint(text, pos, unit));
                break;
            }
            default: out.push_back(escape); break;
        }
    }
    ok = false;  // unterminated
    return out;
}

bool NotebookJsonReader::Afford(size_t bytes) {
    // With no budget, nothing is counted and the read never stops for size.
    if (!budget) return true;
    budget->bytes += bytes;
    if (budget->bytes <= budget->ceiling) return true;
    budget->full = true;
    ok = false;
    return false;
}

namespace {

// The bytes a string holds beyond its record (none while its text fits inside it).
size_t HeapBytes(const std::string& text) {
    // A string whose capacity exceeds an empty string's has left its inline buffer; its heap block
    // holds capacity units plus the terminator.
    return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}

}  // namespace

void NotebookJsonReader::ParseValue(JsonValue& value, int depth) {
    SkipWhitespace();
    if (pos >= text.size() || depth > kMaxJsonDepth) {
        ok = false;
        return;
    }
    const char c = text[pos];
    if (c == '[' || c == '{') {
        const bool isArray = c == '[';
        const char close = isArray ? ']' : '}';
        value.kind = isArray ? JsonKind::Array : JsonKind::Object;
        ++pos;
        SkipWhitespace();
        if (pos >= text.size()) {
            ok = false;
            return;
        }
        for (;;) {
            // Also accepts an empty container and a comma before the closing bracket.
            if (text[pos] == close) {
                ++pos;
                return;
            }
            if (isArray) {
                // Only growth in room is charged: a push that takes capacity from 4 to 8 charges 4
                // * sizeof(JsonValue), and one that fits charges nothing.
                const size_t room = value.items.capacity();
                value.items.emplace_back();
                if (!Afford((value.items.capacity() - room) * sizeof(JsonValue))) return;
                ParseValue(value.items.back(), depth + 1);
            } else {
                if (text[pos] != '"') {
                    ok = false;
                    return;
                }
                std::string key = ParseString();
                SkipWhitespace();
                if (pos >= text.size() || text[pos] != ':') {
                    ok = false;
                    return;
                }
                ++pos;
                const size_t room = value.members.capacity();
                // Notebook objects (cells, outputs, metadata) hold a few members: room for them at once
                // spares the first steps of doubling, an allocation each.
                if (value.members.empty()) value.members.reserve(kFirstMembers);
                // Measured before the key is moved into the member, after which it would be empty.
                const size_t keyBytes = HeapBytes(key);
                value.members.push_back(JsonMember{std::move(key), JsonValue()});
                if (!Afford((value.members.capacity() - room) * sizeof(JsonMember) + keyBytes)) return;
                ParseValue(value.members.back().value, depth + 1);
            }
            if (!ok) return;
            SkipWhitespace();
            // After a comma the loop goes back to the close test, so "[1,]" is accepted.
            if (pos < text.size() && text[pos] == ',') {
                ++pos;
                SkipWhitespace();
                if (pos >= text.size()) {
                    ok = false;
                    return;
                }
                continue;
            }
            if (pos < text.size() && text[pos] == close) {
                ++pos;
                return;
            }
            ok = false;
            return;
        }
    }
    if (c == '"') {
        value.kind = JsonKind::String;
        value.text = ParseString();
        Afford(HeapBytes(value.text));
        return;
    }
    if (StartsWithAt(text, pos, "true")) {
        value.kind = JsonKind::Bool;
        value.text = "true";
        pos += 4;
        return;
    }
    if (StartsWithAt(text, pos, "false")) {
        value.kind = JsonKind::Bool;
        value.text = "false";
        pos += 5;
        return;
    }
    if (StartsWithAt(text, pos, "null")) {
        // The value keeps the Null kind it was created with.
        pos += 4;
        return;
    }
    const size_t start = pos;
    while (pos < text.size() && IsNumberByte(text[pos])) ++pos;
    if (pos == start) {
        ok = false;
        return;
    }
    value.kind = JsonKind::Number;
    value.text.assign(text.data() + start, pos - start);
    Afford(HeapBytes(value.text));
}

bool ReadNotebookJson(std::string_view text, JsonValue& root, JsonBudget* budget) {
    NotebookJsonReader reader;
    reader.text = text;
    reader.budget = budget;
    // The root's own record is counted here, since Afford only counts what grows beneath it.
    if (budget) budget->bytes += sizeof(JsonValue);
    // A UTF-8 byte-order mark is skipped before the first value.
    reader.pos = StartsWithAt(text, 0, "\xEF\xBB\xBF") ? 3 : 0;
    reader.ParseValue(root, 0);
    return reader.ok;
}
