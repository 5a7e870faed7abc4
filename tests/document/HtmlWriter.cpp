/*
 * Renders a Document as HTML for tests, and normalises HTML so that two renderings can be compared
 * as text. Writer walks the block tree from the root and passes down whether paragraphs sit in a
 * tight context. Its Spans method wraps each span in an a element and in its style elements.
 * NormalizeHtml splits the input into tag, text, break and image items while tracking the open
 * inline elements and the pre depth. It then trims and collapses white space, and prints text
 * grouped by its set of enclosing inline tags, so nesting order and attribute order no longer
 * matter.
 */
#include "HtmlWriter.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "document/TextFile.h"

namespace {

// Escapes the four characters that HTML text and quoted attribute values cannot hold as they are;
// every other byte, UTF-8 included, passes through.
void AppendEscaped(std::string& out, const std::string& text) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
}

std::string Escaped(std::wstring_view text) {
    std::string out;
    AppendEscaped(out, WideToUtf8(std::wstring(text)));
    return out;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Percent-encodes what a URL may not hold, keeping valid %XX escapes, as the reference renderer does.
std::string NormalizeUrl(const std::wstring& url) {
    static const std::string kSafe = ";/?:@&=+$,-_.!~*'()#";
    std::string utf8 = WideToUtf8(url);
    std::string out;
    // Works on UTF-8 bytes, so a non-ASCII character becomes one %XX for each of its bytes.
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (std::isalnum(c) || kSafe.find(static_cast<char>(c)) != std::string::npos) {
            out += static_cast<char>(c);
        } else if (c == '%' && i + 2 < utf8.size() + 0 && IsHex(utf8[i + 1]) && IsHex(utf8[i + 2])) {
            // A valid escape keeps its "%", and the two hex digits that follow pass as
            // alphanumerics on the next turns, so "%2f" stays "%2f" rather than becoming "%252f".
            out += '%';
        } else {
            // Any other byte, a lone "%" included, becomes "%" and two uppercase hex digits: a
            // space, 0x20, becomes "%20".
            static const char kDigits[] = "0123456789ABCDEF";
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
    }
    return out;
}

// Holds the document so that spans can look up link URLs and titles, and appends the whole
// rendering to out in one pass.
struct Writer {
    const Document& doc;
    std::string out;

    void Spans(const SpanList& spans) {
        // The table order fixes the nesting: each matched style opens after the ones before it,
        // and its close goes in front of theirs, so bold and italic give
        // <strong><em>…</em></strong>, inside any <a>.
        static const struct {
            int32_t bit;
            const char* tag;
        } kStyles[] = {
            {SpanStyle::Bold, "strong"}, {SpanStyle::Italic, "em"},     {SpanStyle::Strike, "del"},
            {SpanStyle::Underline, "u"}, {SpanStyle::Code, "code"},     {SpanStyle::Kbd, "kbd"},
            {SpanStyle::Superscript, "sup"}, {SpanStyle::Subscript, "sub"}, {SpanStyle::Mark, "mark"},
            {SpanStyle::Small, "small"}, {SpanStyle::Monospace, "tt"}, {SpanStyle::Muted, "muted"},
        };
        for (const InlineSpan& span : spans) {
            std::string open, close;
            // A link index outside linkUrls is ignored and the span gets no a element; linkTitles
            // is read with the same index, which needs it to be as long as linkUrls.
            if (span.link >= 0 && static_cast<size_t>(span.link) < doc.linkUrls.size()) {
                open += "<a href=\"" + NormalizeUrl(doc.linkUrls[span.link].str()) + "\"";
                if (!doc.linkTitles[span.link].empty()) open += " title=\"" + Escaped(doc.linkTitles[span.link]) + "\"";
                open += ">";
                close = "</a>";
            }
            for (const auto& s : kStyles) {
                if (!(span.style & s.bit)) continue;
                open += std::string("<") + s.tag + ">";
                close = std::string("</") + s.tag + ">" + close;
            }
            out += open;
            switch (span.kind) {
                case SpanKind::Text: out += Escaped(span.text); break;
                case SpanKind::LineBreak: out += "<br />\n"; break;
                case SpanKind::Image:
                    out += "<img src=\"" + NormalizeUrl(span.Image().source) + "\" alt=\"" + Escaped(span.text) + "\"";
                    if (!span.Image().title.empty()) out += " title=\"" + Escaped(span.Image().title) + "\"";
                    out += " />";
                    break;
            }
            out += close;
        }
    }

    // In a tight context the spans are written bare and followed by a line feed, with no <p>.
    void Paragraph(const SpanList& spans, bool tight) {
        if (tight) {
            Spans(spans);
            out += "\n";
        } else {
            out += "<p>";
            Spans(spans);
            out += "</p>\n";
        }
    }

    void Children(const Block& block, bool tight) {
        for (const Block& child : block.children) Write(child, tight);
    }

    // tightItem is true only below the items of a tight list and inside a table cell; Quote,
    // Table, Division and Details reset it to false for their children.
    void Write(const Block& b, bool tightItem) {
        switch (b.kind) {
            case BlockKind::Root: Children(b, false); break;
            case BlockKind::Paragraph:
            // A caption is written just like a paragraph.
            case BlockKind::Caption: Paragraph(b.spans, tightItem); break;
            case BlockKind::Heading: {
                std::string n = std::to_string(b.level);
                out += "<h" + n + ">";
                Spans(b.spans);
                out += "</h" + n + ">\n";
                break;
            }
            case BlockKind::CodeBlock:
                out += "<pre><code";
                if (!b.Language().empty()) out += " class=\"language-" + Escaped(b.Language()) + "\"";
                out += ">" + Escaped(b.text) + (b.text.empty() ? "" : "\n") + "</code></pre>\n";
                break;
            case BlockKind::Quote:
                out += "<blockquote>\n";
                Children(b, false);
                out += "</blockquote>\n";
                break;
            case BlockKind::List: {
                const char* tag = b.ordered ? "ol" : "ul";
                out += std::string("<") + tag;
                // start is written only for an ordered list that does not begin at 1.
                if (b.ordered && b.start != 1) out += " start=\"" + std::to_string(b.start) + "\"";
                out += ">\n";
                // Each item gets the list's tight flag, which decides whether its paragraphs get
                // <p>.
                for (const Block& item : b.children) Write(item, b.tight != 0);
                out += std::string("</") + tag + ">\n";
                break;
            }
            case BlockKind::ListItem:
                out += "<li>";
                // A task item opens with a disabled checkbox, marked checked only for
                // TaskState::Checked.
                if (b.task != TaskState::None) {
                    out += b.task == TaskState::Checked ? "<input checked=\"\" disabled=\"\" type=\"checkbox\" /> "
                                                        : "<input disabled=\"\" type=\"checkbox\" /> ";
                }
                // Spans held by the item itself form its first paragraph, ahead of any child
                // blocks.
                if (!b.spans.empty()) Paragraph(b.spans, tightItem);
                Children(b, tightItem);
                out += "</li>\n";
                break;
            case BlockKind::Table:
                out += "<table>\n";
                Children(b, false);
                out += "</table>\n";
                break;
            case BlockKind::TableRow:
                out += "<tr>\n";
                Children(b, false);
                out += "</tr>\n";
                break;
            case BlockKind::TableCell: {
                const char* tag = b.header ? "th" : "td";
                out += std::string("<") + tag + ">";
                Spans(b.spans);
                // The children of a cell are always written tight, so a paragraph in a cell gets
                // no <p>.
                Children(b, true);
                out += std::string("</") + tag + ">\n";
                break;
            }
            case BlockKind::Rule: out += "<hr />\n"; break;
            case BlockKind::Division:
                out += "<div>\n";
                Children(b, false);
                out += "</div>\n";
                break;
            case BlockKind::Details:
                out += "<details><summary>";
                Spans(b.spans);
                out += "</summary>\n";
                Children(b, false);
                out += "</details>\n";
                break;
            case BlockKind::FrontMatter:
            // Front matter and output share the same pre element with class "front".
            case BlockKind::Output: out += "<pre class=\"front\">" + Escaped(b.text) + "</pre>\n"; break;
        }
    }
};

// ---- normalisation ----

struct Item {
    // pre marks a run inside a pre element, whose white space is kept as it is.
    enum Kind { Tag, Run, Break, Image } kind = Run;
    std::string text;   // Tag, Image: canonical markup; Run: decoded text
    std::string style;  // Run, Image: the canonical set of inline elements around it
    bool pre = false;
};

bool IsInlineTag(const std::string& name) {
    // Inline elements are never printed as tags; they only form the style key of the text and
    // images they enclose.
    static const std::set<std::string> kInline = {"em",  "strong", "del", "s",     "code", "a",  "u",    "kbd",
                                                  "sup", "sub",    "mark", "small", "tt",  "muted", "b", "i", "span"};
    return kInline.count(name) != 0;
}

// Void elements get " />" in canonical form and never need a closing tag.
bool IsVoidTag(const std::string& name) { return name == "br" || name == "hr" || name == "img" || name == "input"; }

std::string DecodeReferences(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        // A reference must end in ";" within 12 bytes of its "&"; otherwise the "&" is copied and
        // scanning goes on from the next byte.
        size_t semi = s.find(';', i);
        if (semi == std::string::npos || semi - i > 12) {
            out += s[i];
            continue;
        }
        std::string body = s.substr(i + 1, semi - i - 1);
        // Only amp, lt, gt, quot and numeric references are decoded; other names are copied whole,
        // semicolon included.
        if (body == "amp") out += '&';
        else if (body == "lt") out += '<';
        else if (body == "gt") out += '>';
        else if (body == "quot") out += '"';
        else if (body.size() > 1 && body[0] == '#') {
            // A value from 0x10000 up becomes a surrogate pair before UTF-8 conversion: 0x1F600
            // gives 0xD83D and 0xDE00.
            bool hex = body[1] == 'x' || body[1] == 'X';
            uint32_t value = static_cast<uint32_t>(std::strtoul(body.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10));
            std::wstring w;
            if (value >= 0x10000) {
                w += static_cast<wchar_t>(0xD800 + ((value - 0x10000) >> 10));
                w += static_cast<wchar_t>(0xDC00 + (value & 0x3FF));
            } else {
                w += static_cast<wchar_t>(value);
            }
            out += WideToUtf8(w);
        } else {
            out += s.substr(i, semi - i + 1);
        }
        // i jumps to the ";" and the loop's ++i moves past it.
        i = semi;
    }
    return out;
}

struct Tag {
    std::string name;
    bool closing = false;
    std::vector<std::pair<std::string, std::string>> attributes;
    // Sorts attributes by name and then value, and writes every value escaped in double quotes, so
    // attribute order and quoting style do not affect the comparison.
    std::string Canonical() const {
        if (closing) return "</" + name + ">";
        std::string s = "<" + name;
        auto sorted = attributes;
        std::sort(sorted.begin(), sorted.end());
        for (const auto& a : sorted) {
            s += " " + a.first + "=\"";
            AppendEscaped(s, a.second);
            s += "\"";
        }
        return s + (IsVoidTag(name) ? " />" : ">");
    }
};

// Reads a tag at html[i] == '<'; returns the position after it, or npos.
size_t ReadTag(const std::string& html, size_t i, Tag& tag) {
    size_t p = i + 1;
    // Resetting first drops the name and attributes left by an earlier call.
    tag = Tag();
    if (p < html.size() && html[p] == '/') {
        tag.closing = true;
        ++p;
    }
    size_t nameStart = p;
    while (p < html.size() && (std::isalnum(static_cast<unsigned char>(html[p])) || html[p] == '-')) ++p;
    // A "<" not followed by a letter, digit or "-" is no tag, and the caller treats it as text.
    if (p == nameStart) return std::string::npos;
    tag.name = html.substr(nameStart, p - nameStart);
    // Names are lowercased, so <PRE> and <pre> compare equal.
    std::transform(tag.name.begin(), tag.name.end(), tag.name.begin(), [](char c) { return std::tolower(c); });
    for (;;) {
        while (p < html.size() && std::isspace(static_cast<unsigned char>(html[p]))) ++p;
        // Running out of input inside a tag means there is no tag.
        if (p >= html.size()) return std::string::npos;
        if (html[p] == '>') return p + 1;
        if (html[p] == '/' && p + 1 < html.size() && html[p + 1] == '>') return p + 2;
        size_t an = p;
        while (p < html.size() && !std::isspace(static_cast<unsigned char>(html[p])) && html[p] != '=' &&
               html[p] != '>' && html[p] != '/') {
            ++p;
        }
        // A character that cannot start a name, such as "=" with no name before it or a "/" not
        // followed by ">", makes the read fail.
        if (p == an) return std::string::npos;
        std::string name = html.substr(an, p - an);
        std::string value;
        while (p < html.size() && std::isspace(static_cast<unsigned char>(html[p]))) ++p;
        if (p < html.size() && html[p] == '=') {
            ++p;
            while (p < html.size() && std::isspace(static_cast<unsigned char>(html[p]))) ++p;
            // A quoted value runs to the same quote character, and an unquoted one runs to white
            // space or ">", so a "/" can be part of it.
            if (p < html.size() && (html[p] == '"' || html[p] == '\'')) {
                size_t end = html.find(html[p], p + 1);
                if (end == std::string::npos) return std::string::npos;
                value = html.substr(p + 1, end - p - 1);
                p = end + 1;
            } else {
                size_t vs = p;
                while (p < html.size() && !std::isspace(static_cast<unsigned char>(html[p])) && html[p] != '>') ++p;
                value = html.substr(vs, p - vs);
            }
        }
        // An attribute with no "=" is stored with an empty value; values are decoded, so "&amp;"
        // and "&" compare equal.
        tag.attributes.emplace_back(name, DecodeReferences(value));
    }
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Turns each run of blanks into one space: "a \n\t b" becomes "a b".
std::string Collapse(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (IsBlank(c)) {
            if (out.empty() || out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string WriteHtml(const Document& doc) {
    // Starts at the root with tight off, so top-level paragraphs get <p>.
    Writer w{doc, {}};
    w.Write(doc.root, false);
    return w.out;
}

std::string NormalizeHtml(const std::string& html) {
    std::vector<Item> items;
    std::vector<std::pair<std::string, std::string>> inlineStack;  // name, canonical tag
    int preDepth = 0;
    // Joins the canonical open tags in sorted order with duplicates removed, so <b><i> and <i><b>
    // give the same key.
    auto styleKey = [&] {
        std::set<std::string> set;
        for (const auto& e : inlineStack) set.insert(e.second);
        std::string key;
        for (const auto& s : set) key += s;
        return key;
    };
    // Text joins the last run when its style key and pre state match, so text split by an element
    // that leaves no item stays one run.
    auto addText = [&](const std::string& text) {
        if (text.empty()) return;
        if (!items.empty() && items.back().kind == Item::Run && items.back().style == styleKey() &&
            items.back().pre == (preDepth > 0)) {
            items.back().text += text;
            return;
        }
        Item item;
        item.kind = Item::Run;
        item.text = text;
        item.style = styleKey();
        item.pre = preDepth > 0;
        items.push_back(std::move(item));
    };

    size_t i = 0;
    while (i < html.size()) {
        if (html[i] == '<') {
            // A comment is kept verbatim as a tag item, up to "-->" or to the end of the input.
            if (html.compare(i, 4, "<!--") == 0) {
                size_t end = html.find("-->", i + 4);
                end = end == std::string::npos ? html.size() : end + 3;
                items.push_back({Item::Tag, html.substr(i, end - i), "", false});
                i = end;
                continue;
            }
            Tag tag;
            size_t end = ReadTag(html, i, tag);
            if (end != std::string::npos) {
                i = end;
                // Inside pre, a code element is treated as a block tag, so its text carries no
                // style.
                bool inPreCode = preDepth > 0 && tag.name == "code";
                if (tag.name == "br") {
                    items.push_back({Item::Break, "<br />", "", false});  // a line break carries no style
                } else if (tag.name == "img") {
                    // An image carries the current style key and is printed inside braces like
                    // text.
                    items.push_back({Item::Image, tag.Canonical(), styleKey(), false});
                } else if (IsInlineTag(tag.name) && !inPreCode) {
                    if (!tag.closing) {
                        inlineStack.emplace_back(tag.name, tag.Canonical());
                    } else {
                        // A closing inline tag removes the innermost open element of that name,
                        // even if others opened after it stay open; a closing tag with no match is
                        // dropped.
                        for (size_t k = inlineStack.size(); k-- > 0;) {
                            if (inlineStack[k].first == tag.name) {
                                inlineStack.erase(inlineStack.begin() + static_cast<std::ptrdiff_t>(k));
                                break;
                            }
                        }
                    }
                } else {
                    // preDepth counts nested pre elements, and a stray </pre> cannot push it below
                    // zero.
                    if (tag.name == "pre") preDepth += tag.closing ? -1 : 1;
                    if (preDepth < 0) preDepth = 0;
                    items.push_back({Item::Tag, tag.Canonical(), "", false});
                }
                continue;
            }
        }
        // Text runs up to the next "<", searched from i + 1, so a "<" that failed to read as a tag
        // becomes text and is not read again.
        size_t next = html.find('<', i + 1);
        if (next == std::string::npos) next = html.size();
        addText(DecodeReferences(html.substr(i, next - i)));
        i = next;
    }

    // White space: collapsed outside <pre>, dropped next to tags, and a line feed after <br /> dropped.
    for (size_t k = 0; k < items.size(); ++k) {
        Item& item = items[k];
        if (item.kind != Item::Run || item.pre) continue;
        // After a <br />, line feeds at the start of the next run are dropped before collapsing,
        // so "<br />\nx" and "<br />x" match.
        if (k > 0 && items[k - 1].kind == Item::Break) {
            size_t lf = item.text.find_first_not_of('\n');
            item.text.erase(0, lf == std::string::npos ? item.text.size() : lf);
        }
        item.text = Collapse(item.text);
        // Only text outside inline elements touches a block tag.
        if (!item.style.empty()) continue;
        // A run first in the input or right after a tag loses its leading spaces, and one right
        // before a tag or at the end loses its trailing spaces; next to a break or an image it
        // keeps them.
        if (k == 0 || items[k - 1].kind == Item::Tag) {
            size_t b = item.text.find_first_not_of(' ');
            item.text.erase(0, b == std::string::npos ? item.text.size() : b);
        }
        if (k + 1 == items.size() || items[k + 1].kind == Item::Tag) {
            size_t e = item.text.find_last_not_of(' ');
            item.text.erase(e == std::string::npos ? 0 : e + 1);
        }
    }

    std::string out;
    const Item* previousRun = nullptr;
    for (const Item& item : items) {
        // Runs left empty by trimming are skipped, so they do not split the runs around them.
        if (item.kind == Item::Run && item.text.empty()) continue;
        // A run whose style key matches the previous printed run continues inside the same braces;
        // an empty key means no braces at all.
        if (item.kind == Item::Run && previousRun && previousRun->style == item.style) {
            AppendEscaped(out, item.text);
            continue;
        }
        // Any other item first closes the brace of the previous styled run.
        if (previousRun && !previousRun->style.empty()) out += "}";
        previousRun = nullptr;
        switch (item.kind) {
            // Each tag goes on its own line, so differences in block structure show line by line.
            case Item::Tag: out += item.text + "\n"; break;
            case Item::Break:
            case Item::Image:
                if (!item.style.empty()) out += "{" + item.style + ":";
                out += item.text;
                if (!item.style.empty()) out += "}";
                break;
            case Item::Run:
                if (!item.style.empty()) out += "{" + item.style + ":";
                AppendEscaped(out, item.text);
                // previousRun points into items, which no longer changes size here, so the pointer
                // stays valid.
                previousRun = &item;
                break;
        }
    }
    // Closes the brace of a styled run that ends the input.
    if (previousRun && !previousRun->style.empty()) out += "}";
    return out;
}
