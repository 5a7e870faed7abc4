// DocumentDump.h - a compact text form of a Document for reader tests: one line per block, indented by
// depth, with the fields that matter and the spans in quotes.
//   Paragraph compact "→ "/800 "label"@0
//   CodeBlock lang=python |x = 1\n|
#pragma once

#include "document/Document.h"
#include "document/DocumentCheck.h"
#include "document/TextFile.h"

#include <cstdio>
#include <string>

inline const char* BlockKindName(BlockKind kind) {
    static const char* const kNames[] = {"Root",     "Paragraph", "Heading",   "CodeBlock", "Quote",     "List",
                                         "ListItem", "Table",     "TableRow",  "TableCell", "Rule",      "Division",
                                         "Details",  "FrontMatter", "Caption", "Output"};
    const size_t index = static_cast<size_t>(kind);
    return index < sizeof kNames / sizeof kNames[0] ? kNames[index] : "?";
}

inline std::string EscapeForDump(std::wstring_view text) {
    std::string out;
    for (char c : WideToUtf8(std::wstring(text))) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

inline void DumpBlock(const Block& b, int depth, std::string& out) {
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + BlockKindName(b.kind);
    if (b.level) out += " level=" + std::to_string(b.level);
    if (b.ordered) out += " ordered";
    if (b.tight) out += " tight";
    if (b.error) out += " error";
    if (b.compact) out += " compact";
    if (b.header) out += " header";
    if (b.start != 1) out += " start=" + std::to_string(b.start);
    if (b.id != -1) out += " id=" + std::to_string(b.id);
    if (!b.Language().empty()) out += " lang=" + EscapeForDump(b.Language());
    for (const InlineSpan& s : b.spans) {
        if (s.kind == SpanKind::Image) {
            out += " <img " + EscapeForDump(s.text);
            if (s.Image().imageBytes) out += " bytes=" + std::to_string(s.Image().imageBytes->size());
            out += ">";
        } else if (s.kind == SpanKind::LineBreak) {
            out += " <br>";
        } else {
            out += " \"" + EscapeForDump(s.text) + "\"";
        }
        if (s.style) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "/%x", static_cast<unsigned>(s.style));
            out += hex;
        }
        if (s.link >= 0) out += "@" + std::to_string(s.link);
    }
    if (!b.text.empty()) out += " |" + EscapeForDump(b.text) + "|";
    out += "\n";
    for (const Block& child : b.children) DumpBlock(child, depth + 1, out);
}

// The root's children, one line per block; a document that breaks an invariant gets a last line saying
// which, so that every test comparing dumps also checks the invariants.
inline std::string DumpDocument(const Document& doc) {
    std::string out;
    for (const Block& child : doc.root.children) DumpBlock(child, 0, out);
    const std::string fault = FindDocumentFault(doc);
    if (!fault.empty()) out += "FAULT " + fault + "\n";
    return out;
}
