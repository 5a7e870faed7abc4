/*
 * Runs every example of the CommonMark JSON fixture through ParseMarkdownDocument and WriteHtml
 * and compares the normalized HTML with the reference. Each parsed document must also pass
 * FindDocumentFault. Examples in kExpectedDifferent must still differ from the reference; each
 * must instead match its own output, read from a second fixture by ReadDifferentOutputs. Other
 * examples must match exactly. Counts of passed, different and failed examples are kept per
 * section and printed as a table in the order sections first appear.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <string>

#include "HtmlWriter.h"
#include "TestSupport.h"
#include "document/DocumentCheck.h"
#include "document/Json.h"
#include "document/MarkdownDocument.h"
#include "document/TextFile.h"

namespace {

// Examples whose output differs from the reference by a rule of this reader, each with that rule.
constexpr const char* kHtml = "HTML is turned into blocks and span styles, never passed through";

// Every entry here needs an "=== n" block in the different-outputs fixture, since the test checks
// that both hold the same number of examples.
const struct {
    int example;
    const char* rule;
} kExpectedDifferent[] = {
    {1, "TABs become spaces before parsing, code blocks included"},
    {2, "TABs become spaces before parsing, code blocks included"},
    {3, "TABs become spaces before parsing, code blocks included"},
    {96, "a '---' first line with a later '---' line is front matter"},
    {98, "a '---' first line with a later '---' line is front matter"},
    {206, "link labels fold the case of ASCII letters only"},
    {540, "link labels fold the case of ASCII letters only"},
    {331, "trailing white space of inline content is removed, a final code span's included"},
    {334, "trailing white space of inline content is removed, a final code span's included"},
    {336, "trailing white space of inline content is removed, a final code span's included"},
    {354, "punctuation is what the system's character classification says, not Unicode's P and S"},
    {608, "extended autolinks of GitHub Flavored Markdown"},
    {611, "extended autolinks of GitHub Flavored Markdown"},
    // HTML is turned into blocks and span styles, never passed through:
    {21, kHtml}, {31, kHtml}, {148, kHtml}, {150, kHtml}, {151, kHtml}, {152, kHtml}, {153, kHtml},
    {154, kHtml}, {155, kHtml}, {156, kHtml}, {157, kHtml}, {158, kHtml}, {159, kHtml}, {161, kHtml},
    {162, kHtml}, {163, kHtml}, {164, kHtml}, {165, kHtml}, {166, kHtml}, {167, kHtml}, {169, kHtml},
    {170, kHtml}, {171, kHtml}, {172, kHtml}, {173, kHtml}, {174, kHtml}, {175, kHtml}, {176, kHtml}, {177, kHtml},
    {178, kHtml}, {179, kHtml}, {180, kHtml}, {181, kHtml}, {182, kHtml}, {183, kHtml}, {184, kHtml}, {185, kHtml},
    {186, kHtml}, {187, kHtml}, {189, kHtml}, {191, kHtml}, {201, kHtml}, {308, kHtml},
    {309, kHtml}, {344, kHtml}, {475, kHtml}, {476, kHtml}, {477, kHtml}, {491, kHtml}, {494, kHtml}, {524, kHtml},
    {536, kHtml}, {613, kHtml}, {614, kHtml}, {615, kHtml}, {616, kHtml}, {617, kHtml}, {623, kHtml}, {625, kHtml},
    {626, kHtml}, {627, kHtml}, {628, kHtml}, {629, kHtml}, {630, kHtml}, {631, kHtml}, {642, kHtml}, {643, kHtml},
};

// A linear search that returns the first listed rule, or null for an example that must match the
// reference.
const char* ExpectedDifference(int example) {
    for (const auto& e : kExpectedDifferent) {
        if (e.example == example) return e.rule;
    }
    return nullptr;
}

// The fixture's output for each example listed as different: "=== n" lines start them. Where the output
// rests on the runtime's character classification, "=== n native" gives the native build's (the C library
// there classifies other characters as punctuation than the Windows runtime does).
std::map<int, std::string> ReadDifferentOutputs() {
#ifdef _WIN32
    // This flag chooses whether "native" blocks replace the general output or are thrown away.
    const bool native = false;
#else
    const bool native = true;
#endif
    // Lines before the first "=== " header are ignored, because current is still null.
    std::map<int, std::string> outputs;
    const std::string text = ReadTestData("markdown/commonmark-different.txt");
    std::string* current = nullptr;
    std::string skipped;
    size_t start = 0;
    while (start < text.size()) {
        size_t lf = text.find('\n', start);
        if (lf == std::string::npos) lf = text.size();
        const std::string line = text.substr(start, lf - start);
        // The last line may have no line feed: lf is then set to the text's size, and start moves
        // past the end, which ends the loop.
        start = lf + 1;
        if (line.compare(0, 4, "=== ") == 0) {
            // A native variant follows the general one and replaces it.
            const bool nativeOnly = line.find(" native") != std::string::npos;
            // std::stoi stops at the blank, so "=== 354 native" still gives 354. On Windows a
            // native block writes into a scratch string that is never read. Elsewhere it clears
            // and overwrites the general output already stored for that number.
            current = nativeOnly && !native ? &skipped : &outputs[std::stoi(line.substr(4))];
            current->clear();
        } else if (current) {
            *current += line + "\n";
        }
    }
    return outputs;
}

// Each stored line gets its own "\n", so both sides drop their trailing line feeds before they are
// compared.
std::string WithoutTrailingLineFeeds(std::string s) {
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

TEST(CommonMark, Examples) {
    const std::map<int, std::string> differentOutputs = ReadDifferentOutputs();
    JsonValue examples;
    ASSERT_TRUE(ReadNotebookJson(ReadTestData("commonmark-0.31.2.json"), examples));
    ASSERT_EQ(examples.kind, JsonKind::Array);

    struct Counts {
        int passed = 0, different = 0, failed = 0;
    };
    std::map<std::string, Counts> sections;
    std::vector<std::string> order;
    for (const JsonValue& e : examples.items) {
        const std::string section = e.Find("section").text;
        const int number = std::stoi(e.Find("example").text);
        const std::string markdown = e.Find("markdown").text;
        // The order vector keeps sections as they first appear; the map alone would print them
        // sorted by name.
        if (!sections.count(section)) order.push_back(section);
        Counts& counts = sections[section];

        Document doc;
        ParseMarkdownDocument(Utf8ToWide(markdown), doc);
        EXPECT_EQ(FindDocumentFault(doc), "") << "example " << number;
        const std::string actual = NormalizeHtml(WriteHtml(doc));
        const std::string expected = NormalizeHtml(e.Find("html").text);
        const char* rule = ExpectedDifference(number);
        // An example that is listed but now matches the reference fails the test, so the list must
        // shrink when the reader changes.
        if (rule) {
            ++counts.different;
            EXPECT_NE(actual, expected) << "example " << number << " is listed as different (" << rule
                                        << ") but now matches";
            auto own = differentOutputs.find(number);
            if (own == differentOutputs.end()) {
                ADD_FAILURE() << "example " << number << " has no output of its own rule in the fixture";
            } else {
                EXPECT_EQ(WithoutTrailingLineFeeds(actual), WithoutTrailingLineFeeds(own->second))
                    << "example " << number << " (" << rule << ")\n--- markdown\n" << markdown;
            }
        } else if (actual == expected) {
            ++counts.passed;
        } else {
            ++counts.failed;
            ADD_FAILURE() << "example " << number << " (" << section << ")\n--- markdown\n" << markdown
                          << "--- expected\n" << expected << "\n--- actual\n" << actual << "\n";
        }
    }
    // Map keys are unique, so a repeated or extra fixture block, or a missing one, changes this
    // count.
    EXPECT_EQ(differentOutputs.size(), std::size(kExpectedDifferent)) << "the fixture lists other examples";
    Counts total;
    // The table goes to standard output and is only informational; the expectations above decide
    // success.
    std::printf("%-45s %7s %9s %7s\n", "section", "passed", "different", "failed");
    for (const std::string& s : order) {
        const Counts& c = sections[s];
        std::printf("%-45s %7d %9d %7d\n", s.c_str(), c.passed, c.different, c.failed);
        total.passed += c.passed;
        total.different += c.different;
        total.failed += c.failed;
    }
    std::printf("%-45s %7d %9d %7d\n", "total", total.passed, total.different, total.failed);
}

}  // namespace
