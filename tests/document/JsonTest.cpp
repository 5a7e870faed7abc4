/*
 * Checks the notebook JSON reader and its helpers with gtest cases. Each parse case runs
 * ReadNotebookJson on a fresh JsonValue and compares two things: the success flag, and a compact
 * dump of the tree that was built. This pins down the partial tree a failed read leaves as well as
 * a full one. Further tests cover the nesting bound, Find and Text lookups on a parsed object, and
 * the bytes AppendUtf8 writes for code points at each encoding-length boundary.
 */
#include "document/Json.h"
#include "document/TextFile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Compact dump: null, true/false, #number, "string" (raw bytes), [a,b], {key:value,...}.
std::string Dump(const JsonValue& v) {
    // Each kind gets a distinct form, so the string "1" dumps as "1" and the number 1 dumps as #1.
    // Keys are written unquoted and nothing is escaped, so the expected dumps hold raw bytes.
    switch (v.kind) {
        case JsonKind::Null: return "null";
        case JsonKind::Bool: return v.text;
        case JsonKind::Number: return "#" + v.text;
        case JsonKind::String: return "\"" + v.text + "\"";
        case JsonKind::Array: {
            std::string s = "[";
            // A comma goes only before the second and later items: items 1 and 2 give [#1,#2].
            for (size_t i = 0; i < v.items.size(); ++i) s += (i ? "," : "") + Dump(v.items[i]);
            return s + "]";
        }
        case JsonKind::Object: {
            std::string s = "{";
            for (size_t i = 0; i < v.members.size(); ++i) {
                s += (i ? "," : "") + v.members[i].key + ":" + Dump(v.members[i].value);
            }
            return s + "}";
        }
    }
    return "?";
}

}  // namespace

// The cases show that a read keeps what it built before stopping. "[1 2]" fails yet holds [#1],
// and "[trueish]" fails yet holds [true]. Trailing commas are accepted, text after a complete
// top-level value is ignored ("{} x"), and number text is kept as written ("1-2"). Empty or blank
// input fails and leaves a Null root.
TEST(Json, ReadsAndKeepsWhatCameBeforeAnError) {
    const struct {
        std::string input;
        bool ok;
        std::string tree;
    } kCases[] = {
        {"", false, "null"},
        {"  \r\n\t", false, "null"},
        {"[true, false, null, -1.5e3]", true, "[true,false,null,#-1.5e3]"},
        {"{\"a\":1,\"a\":2}", true, "{a:#1,a:#2}"},
        {"[1,]", true, "[#1]"},
        {"{\"a\":1,}", true, "{a:#1}"},
        {"{ }", true, "{}"},
        {"{} x", true, "{}"},
        {"\xEF\xBB\xBF[1]", true, "[#1]"},
        {"trueish", true, "true"},
        {"[trueish]", false, "[true]"},
        {"[e, 1-2]", true, "[#e,#1-2]"},
        {"x", false, "null"},
        {"{\"cells\": [1, 2", false, "{cells:[#1,#2]}"},
        {"{\"a\": \"abc", false, "{a:\"abc\"}"},
        {"[", false, "[]"},
        {"[1,", false, "[#1]"},
        {"[1 2]", false, "[#1]"},
        {"{\"a\":", false, "{a:null}"},
        {"{\"a\" 1}", false, "{}"},
        {"{1:2}", false, "{}"},
        {"[{\"a\":[1,{\"b\":tru", false, "[{a:[#1,{b:null}]}]"},
        {"\"a\\", false, "\"a\""},
        {"\"\\b\\f\\n\\r\\t\\\"\\\\\\/\\x\"", true, "\"\b\f\n\r\t\"\\/x\""},
        {"\"\\ud83d\\ude00\"", true, "\"\xF0\x9F\x98\x80\""},
        // A high surrogate joins only a low one right after it; any other surrogate is U+FFFD, and the
        // escape after it is read on its own.
        {"\"\\ud83d\"", true, "\"\xEF\xBF\xBD\""},
        {"\"\\ud800\\u0041\"", true, "\"\xEF\xBF\xBD\x41\""},
        {"\"\\uDBFF\\uFFFF\"", true, "\"\xEF\xBF\xBD\xEF\xBF\xBF\""},
        {"\"\\uDBFF\\uDFFF\"", true, "\"\xF4\x8F\xBF\xBF\""},
        {"\"\\ud800\\ud800\\udc00\"", true, "\"\xEF\xBF\xBD\xF0\x90\x80\x80\""},
        {"\"\\udc00\\ud83d\\ude00\"", true, "\"\xEF\xBF\xBD\xF0\x9F\x98\x80\""},
        {"\"\\ud800x\\n\"", true, "\"\xEF\xBF\xBDx\n\""},
        {"\"\\ud800\\udcG0\"", true, "\"\xEF\xBF\xBD\xC3\x9C\""},
        {"\"\\ud800\\u12\"", false, "\"\xEF\xBF\xBD\""},
        {"\"\\u00e4\\u0041\"", true, "\"\xC3\xA4" "A\""},
        {"\"\\u12G4x\"", true, "\"\x12x\""},
        {"\"ab\\u12\"", false, "\"ab\""},
        {"\"\x01\xC3\xA4\"", true, "\"\x01\xC3\xA4\""},
    };
    // Each case reads into a new root, so a partial tree from a failed read never mixes with an
    // earlier one. Streaming c.input labels a failing case with its input.
    for (const auto& c : kCases) {
        JsonValue root;
        EXPECT_EQ(ReadNotebookJson(c.input, root), c.ok) << c.input;
        EXPECT_EQ(Dump(root), c.tree) << c.input;
    }
}

TEST(Json, NestingDepthIsBounded) {
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    JsonValue root;
    // kMaxJsonDepth + 1 nested arrays still read, and one level more makes the read fail.
    EXPECT_TRUE(ReadNotebookJson(nested(kMaxJsonDepth + 1), root));
    JsonValue deeper;
    EXPECT_FALSE(ReadNotebookJson(nested(kMaxJsonDepth + 2), deeper));
    JsonValue hostile;
    // A million unclosed brackets must fail without nesting that deep. The root is still an Array,
    // which shows the outer part built before the stop is kept.
    EXPECT_FALSE(ReadNotebookJson(std::string(1000000, '['), hostile));
    EXPECT_EQ(hostile.kind, JsonKind::Array);
}

TEST(Json, FindAndText) {
    JsonValue root;
    ASSERT_TRUE(ReadNotebookJson(
        "{\"a\":1,\"a\":2,\"lines\":[\"x\\n\",\"y\"],\"mixed\":[1,\"y\"],\"n\":3,\"m\":{\"k\":{\"v\":\"z\"}}}", root));
    // With the duplicate key "a", Find returns the first member, 1.
    EXPECT_EQ(root.Find("a").text, "1");
    // Text joins an array of strings as they are: "x\n" then "y" gives "x\ny".
    EXPECT_EQ(root.Find("lines").Text(), "x\ny");
    // Items that are not strings are skipped, so [1,"y"] gives "y". A plain number gives empty
    // text.
    EXPECT_EQ(root.Find("mixed").Text(), "y");
    EXPECT_EQ(root.Find("n").Text(), "");
    EXPECT_EQ(root.Find("m").Find("k").Find("v").Text(), "z");
    // Find on a missing key, or on a non-object, returns a Null value that can itself be searched,
    // so lookup chains need no checks between steps.
    EXPECT_EQ(root.Find("missing").Find("deeper").kind, JsonKind::Null);
    EXPECT_EQ(root.Find("n").Find("k").kind, JsonKind::Null);
}

TEST(Json, AppendUtf8) {
    const struct {
        uint32_t cp;
        std::string bytes;
    } kCases[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xD800, "\xED\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : kCases) {
        // Starting from "-" shows that AppendUtf8 appends to the string rather than replacing it.
        // The 0xD800 case shows that a lone surrogate code point is encoded like any other
        // three-byte value.
        std::string out = "-";
        AppendUtf8(out, c.cp);
        EXPECT_EQ(out, "-" + c.bytes) << c.cp;
    }
    std::string nul;
    // Code point 0 appends a real NUL byte. The expected value is built with std::string(1, '\0')
    // because a literal would end at the NUL.
    AppendUtf8(nul, 0);
    EXPECT_EQ(nul, std::string(1, '\0'));
}
