// HtmlConvert.h - raw HTML (Markdown HTML blocks and inline tags, notebook HTML outputs) into the document.
//
// The viewer does not render HTML; it maps a useful subset onto the document model: block tags become
// blocks, a few inline tags become span styles, links and images become link indices and image spans,
// and every other tag is dropped while its text is kept. DocBuilder appends blocks under one container and
// keeps the open elements, the implicit paragraph and the inline style stack, so that an HTML block that
// opens an element and a later one that closes it enclose the Markdown blocks between them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/Document.h"

// One parsed tag. Reading another tag into it reuses its memory, so that a reader that keeps one tag for
// all the tags of a document makes no strings per tag.
struct HtmlTag {
    // Where one attribute's name and value stand in `units`.
    struct AttributeText {
        size_t nameStart = 0, nameSize = 0, valueStart = 0, valueSize = 0;
    };

    std::wstring name;  // lower case
    bool closing = false;
    bool selfClosing = false;
    // Every attribute in the order written, a name possibly repeated; Attribute() finds the last of a name,
    // so a later attribute replaces an earlier one.
    std::vector<AttributeText> attributes;
    std::wstring units;  // the attributes' lower-case names and values with their references decoded

    // The value of the last attribute of that name, or nothing when it is absent. The view lasts until
    // the next tag is read into this one.
    std::optional<std::wstring_view> Attribute(std::wstring_view attributeName) const;
    std::wstring_view AttributeName(const AttributeText& attribute) const;
    std::wstring_view AttributeValue(const AttributeText& attribute) const;
    Alignment GetAlignment() const;
};

// A tag that can stand on a style stack (the inline tags and "a"). Its name is a view of a string that
// lives as long as the program, so a stack keeps it without a copy.
struct InlineTagInfo {
    std::wstring_view name;
    int32_t style;  // SpanStyle bits; 0 for "a"
};
// The entry of that lower-case name, or null.
const InlineTagInfo* FindInlineTag(std::wstring_view name);

// Reads the tag whose '<' stands at index. Returns the index just after its '>', or -1 when no tag starts
// there (the tag is then to be discarded).
int64_t ParseHtmlTag(std::wstring_view text, size_t index, HtmlTag& tag);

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
    std::wstring_view text;
    size_t limit = 0;  // tags end before this index
    Horizon space, nameStop, valueStop, doubleQuote, singleQuote;
    std::vector<uint8_t> failedFrom;  // per position: reading attributes from here fails (made on need)
    std::vector<size_t> visited;      // the positions the current tag's attribute loop passed
    std::vector<Attribute> attributes;

    HtmlTagScanner() = default;
    explicit HtmlTagScanner(std::wstring_view t, size_t end = std::wstring_view::npos);
    // Starts on another text, forgetting what it learnt but keeping its memory.
    void Reset(std::wstring_view t, size_t end = std::wstring_view::npos);
};

// ParseHtmlTag through a scanner: the same result, in time linear in the text over all the calls.
int64_t ReadHtmlTag(HtmlTagScanner& scan, size_t index, HtmlTag& tag);

// What converting HTML reuses from tag to tag; a reader lends one from text to text.
struct HtmlScratch {
    HtmlTagScanner scan;
    HtmlTag tag;
    HtmlTagScanner preScan;  // the content of a pre element, read while `scan` holds the text around it
    HtmlTag preTag;
    std::wstring text, decoded, content;  // a piece of text while it is made
};

// An Image span from an img tag's src, alt, title, width and height; its alternative text is kept in the
// store.
InlineSpan MakeImageSpan(TextStore& store, const HtmlTag& tag, int32_t style, int32_t link);

// Appends text, merging it into the last span when that is a Text span of the same style and link. The
// text is kept in the store (the Document's, where the spans belong to one); the second form gives a
// text its own units.
void AppendTextSpan(TextStore& store, SpanList& spans, std::wstring_view text, int32_t style,
                    int32_t link);
void AppendTextSpan(SpanList& spans, std::wstring_view text, int32_t style, int32_t link);
void AppendLineBreak(SpanList& spans);
// Removes trailing white space from the last Text spans, dropping those left empty.
void TrimTrailingWhitespace(SpanList& spans);

// The tag names these keep are views of strings that live as long as the program (the tables of tag
// names, literals), so pushing an entry copies no string.
struct OpenElement {
    Block* block = nullptr;
    std::wstring_view tag;  // the tag that opened it; "ul", "li", "table", "tr", "td" for implicit containers
};

struct StyleEntry {
    std::wstring_view tag;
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
    void CloseElement(std::wstring_view tagName);
    void CloseAll();
    void PopStyle(std::wstring_view tagName);
    Block& EnsureContainer(BlockKind kind);
    Block& AppendBlock(BlockKind kind);
    Block& OpenBlock(BlockKind kind, std::wstring_view tagName);
    void AddText(std::wstring_view text, HtmlScratch& scratch);
    void HandleTag(const HtmlTag& tag);
};

// Converts HTML text through the builder, leaving its open elements open.
void ConvertHtmlText(DocBuilder& builder, std::wstring_view text, HtmlScratch& scratch);
// Converts HTML text into blocks under the container and closes everything it opened.
void ConvertHtml(const std::wstring& text, Document& doc, Block& container);
