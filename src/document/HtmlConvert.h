// HtmlConvert.h - raw HTML (Markdown HTML blocks and inline tags, notebook HTML outputs) into the document.
//
// The viewer does not render HTML; it maps a useful subset onto the document model: block tags become
// blocks, a few inline tags become span styles, links and images become link indices and image spans,
// and every other tag is dropped while its text is kept. DocBuilder appends blocks under one container and
// keeps the open elements, the implicit paragraph and the inline style stack, so that an HTML block that
// opens an element and a later one that closes it enclose the Markdown blocks between them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "document/Document.h"

// One parsed tag.
struct HtmlTag {
    std::wstring name;  // lower case
    bool closing = false;
    bool selfClosing = false;
    std::map<std::wstring, std::wstring, std::less<>> attributes;  // lower-case names; references decoded

    // The attribute's value, or null when it is absent.
    const std::wstring* Attribute(std::wstring_view attributeName) const;
    // SpanStyle bits of an inline tag (b, i, code, ...), 0 for any other name.
    int32_t InlineStyle() const;
    Alignment GetAlignment() const;
};

// Reads the tag whose '<' stands at index. Returns the index just after its '>', or -1 when no tag starts
// there (the tag is then to be discarded).
int64_t ParseHtmlTag(const std::wstring& text, size_t index, HtmlTag& tag);

// Reads many tags of one text, from one '<' after another. Attribute names and unquoted values may hold
// '<', so a tag that never closes reads on to the end of the text, and every '<' after it would read the
// same rest again. The scanner keeps what earlier reads learnt: for each kind of search the range known
// to hold no stop (a horizon), and the positions from which reading on is known to fail.
struct HtmlTagScanner {
    struct Horizon {
        bool valid = false;
        size_t from = 0;
        size_t found = 0;  // the first stop at or after `from`, or the limit
    };
    struct Attribute {
        size_t nameStart = 0, nameEnd = 0, valueStart = 0, valueEnd = 0;
    };
    const std::wstring& text;
    size_t limit;  // tags end before this index
    Horizon space, nameStop, valueStop, doubleQuote, singleQuote;
    std::vector<uint8_t> failedFrom;  // per position: reading attributes from here fails (made on need)
    std::vector<size_t> visited;      // the positions the current tag's attribute loop passed
    std::vector<Attribute> attributes;

    explicit HtmlTagScanner(const std::wstring& t, size_t end = std::wstring::npos);
};

// ParseHtmlTag through a scanner: the same result, in time linear in the text over all the calls.
int64_t ReadHtmlTag(HtmlTagScanner& scan, size_t index, HtmlTag& tag);

// An Image span from an img tag's src, alt, title, width and height.
InlineSpan MakeImageSpan(const HtmlTag& tag, int32_t style, int32_t link);

// Appends text, merging it into the last span when that is a Text span of the same style and link. The
// text is kept in the store (the Document's, where the spans belong to one); the second form gives a
// text its own units.
void AppendTextSpan(TextStore& store, SpanList& spans, std::wstring_view text, int32_t style,
                    int32_t link);
void AppendTextSpan(SpanList& spans, std::wstring_view text, int32_t style, int32_t link);
void AppendLineBreak(SpanList& spans);
// Removes trailing white space from the last Text spans, dropping those left empty.
void TrimTrailingWhitespace(SpanList& spans);

struct OpenElement {
    Block* block = nullptr;
    std::wstring tag;  // the tag that opened it; "ul", "li", "table", "tr", "td" for implicit containers
};

struct StyleEntry {
    std::wstring tag;
    int32_t style = 0;
    int32_t link = -1;
};

// Appends blocks under one container. It holds pointers into the tree: a block is only ever appended to
// the block on top of the stack, after the implicit paragraph is closed, and the stack holds only the
// path from the container to the top, so the pointers stay valid.
struct DocBuilder {
    Document* doc = nullptr;
    std::vector<OpenElement> stack;  // entry 0 is the container, never popped
    Block* paragraph = nullptr;      // the implicit paragraph running text goes into
    Block* summary = nullptr;        // the Details block whose summary is being read
    std::vector<StyleEntry> styles;  // inline style stack, innermost last
    bool inThead = false;

    // The stack's memory may come from an earlier builder; it is emptied first.
    DocBuilder(Document& document, Block& container, std::vector<OpenElement> reusedStack = {});

    void CloseParagraph();
    void PopElement();
    void CloseElement(const std::wstring& tagName);
    void CloseAll();
    void PopStyle(const std::wstring& tagName);
    Block& EnsureContainer(BlockKind kind);
    Block& AppendBlock(BlockKind kind);
    Block& OpenBlock(BlockKind kind, const std::wstring& tagName);
    void AddText(std::wstring_view text);
    void HandleTag(const HtmlTag& tag);
};

// Converts HTML text through the builder, leaving its open elements open.
void ConvertHtmlText(DocBuilder& builder, const std::wstring& text);
// Converts HTML text into blocks under the container and closes everything it opened.
void ConvertHtml(const std::wstring& text, Document& doc, Block& container);
