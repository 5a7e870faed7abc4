// The Markdown reader beside md4c on the same bytes in one process (native build only, where Debian's
// md4c is installed): read + decode + ParseMarkdownDocument against md4c's parser alone (md_parse with
// callbacks that do nothing: the closest match to a reader that builds a document) and against its parser
// with the HTML renderer (GitHub dialect, as md2html --github). The input is the argument, or real Markdown
// gathered by scripts/gather-markdown.sh. The rounds alternate so that all three see the same state of the
// machine; the best round of each counts. It also prints the reader's allocations per MB and peak memory per input
// byte.
#include <md4c-html.h>
#include <md4c.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "AllocationCount.h"
#include "document/MarkdownDocument.h"
#include "document/TextFile.h"

namespace {

constexpr int kRounds = 7;

void AppendOutput(const MD_CHAR* text, MD_SIZE size, void* userdata) {
    static_cast<std::string*>(userdata)->append(text, size);
}

int IgnoreBlock(MD_BLOCKTYPE, void*, void*) { return 0; }
int IgnoreSpan(MD_SPANTYPE, void*, void*) { return 0; }
int IgnoreText(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) { return 0; }

// md4c's parser alone: every callback returns at once.
int ParseOnly(const std::string& bytes) {
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = MD_DIALECT_GITHUB;
    parser.enter_block = IgnoreBlock;
    parser.leave_block = IgnoreBlock;
    parser.enter_span = IgnoreSpan;
    parser.leave_span = IgnoreSpan;
    parser.text = IgnoreText;
    return md_parse(bytes.data(), static_cast<MD_SIZE>(bytes.size()), &parser, nullptr);
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::string path = argc > 1 ? argv[1] : "real-markdown.md";
    if (argc <= 1) {
        std::string command = std::string(KESTRANA_SOURCE_DIR) + "/scripts/gather-markdown.sh " + path + " 10";
        if (std::system(command.c_str()) != 0) return 1;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    const double mb = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);

    double ours = 1e9, parserAlone = 1e9, theirs = 1e9, decoding = 1e9;
    std::string html;
    for (int round = 0; round < kRounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        {
            std::wstring text, encoding;
            DecodeFileBytes(bytes, text, encoding);
            decoding = std::min(decoding, Seconds(start));
            Document doc;  // as the viewer reads a file: the document shares the decoded text
            ParseMarkdownDocument(SharedText::Adopt(std::move(text)), doc);
        }
        ours = std::min(ours, Seconds(start));

        start = std::chrono::steady_clock::now();
        ParseOnly(bytes);
        parserAlone = std::min(parserAlone, Seconds(start));

        start = std::chrono::steady_clock::now();
        html.clear();
        md_html(bytes.data(), static_cast<MD_SIZE>(bytes.size()), AppendOutput, &html, MD_DIALECT_GITHUB, 0);
        theirs = std::min(theirs, Seconds(start));
    }
    std::printf("decode + ParseMarkdownDocument: %.1f MB in %.3f s: %.1f MB/s\n", mb, ours, mb / ours);
    std::printf("md4c md_parse alone (GitHub):   %.1f MB in %.3f s: %.1f MB/s\n", mb, parserAlone, mb / parserAlone);
    std::printf("md4c md_html (GitHub dialect):  %.1f MB in %.3f s: %.1f MB/s\n", mb, theirs, mb / theirs);
    std::printf("ParseMarkdownDocument takes %.2fx the time of md4c's parser alone\n", ours / parserAlone);
    std::printf(
        "ParseMarkdownDocument takes %.2fx the time of md4c's parser with its HTML renderer "
        "(aim: at most 1.5x)\n",
        ours / theirs);
    // Decoding writes the whole text into memory the process has not touched yet; where first touching a
    // page is slow (a virtual machine), that alone can take longer than md4c's whole run.
    std::printf("of which decoding: %.3f s (up to %.1f MB of text at %zu bytes a unit)\n", decoding,
                static_cast<double>(bytes.size() * sizeof(wchar_t)) / (1024.0 * 1024.0), sizeof(wchar_t));

    std::string().swap(html);  // md4c's output is not the reader's memory
    ResetAllocationCounts();
    const size_t before = g_allocations.live;
    {
        std::wstring text, encoding;
        DecodeFileBytes(bytes, text, encoding);
        const size_t textBytes = text.capacity() * sizeof(wchar_t);
        Document doc;
        ParseMarkdownDocument(SharedText::Adopt(std::move(text)), doc);
        std::printf("Document alone: %.1f bytes per input byte\n",
                    static_cast<double>(g_allocations.live - before - textBytes) / static_cast<double>(bytes.size()));
    }
    std::printf("reader: %.0f allocations per MB, peak %.1f bytes per input byte (wchar_t of %zu bytes)\n",
                static_cast<double>(g_allocations.calls) / mb,
                static_cast<double>(g_allocations.peak - before) / static_cast<double>(bytes.size()), sizeof(wchar_t));
    return 0;
}
