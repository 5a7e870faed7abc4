/*
 * Walks a Document's block tree depth-first with an explicit stack of block pointers, checking the
 * link tables, block ids and what each kind may hold, and returns a description of the first fault
 * met, or an empty string. HoldsChildren, HoldsSpans, OnlyChildKind and IsBoundKind hold the
 * per-kind rules that FindDocumentFault applies to each block and to each of its children.
 */
#include "document/DocumentCheck.h"

#include <vector>

namespace {

bool HoldsChildren(BlockKind kind) {
    switch (kind) {
        case BlockKind::Root:
        case BlockKind::Quote:
        case BlockKind::List:
        case BlockKind::ListItem:
        case BlockKind::Table:
        case BlockKind::TableRow:
        case BlockKind::TableCell:
        case BlockKind::Division:
        case BlockKind::Details:
            return true;
        default:
            return false;
    }
}

// Details, TableCell and ListItem are also in HoldsChildren: they may carry spans and children
// together.
bool HoldsSpans(BlockKind kind) {
    return kind == BlockKind::Paragraph || kind == BlockKind::Heading || kind == BlockKind::Caption ||
           kind == BlockKind::Details || kind == BlockKind::TableCell || kind == BlockKind::ListItem;
}

// The one kind a parent of this kind holds, or Root when any kind but the bound ones may stand in it.
BlockKind OnlyChildKind(BlockKind parent) {
    switch (parent) {
        case BlockKind::List: return BlockKind::ListItem;
        case BlockKind::Table: return BlockKind::TableRow;
        case BlockKind::TableRow: return BlockKind::TableCell;
        default: return BlockKind::Root;
    }
}

// These kinds may stand only under their one parent kind; any parent for which OnlyChildKind gives
// Root rejects them.
bool IsBoundKind(BlockKind kind) {
    return kind == BlockKind::ListItem || kind == BlockKind::TableRow || kind == BlockKind::TableCell;
}

// Kinds are named by number only; a TableCell reads "kind 9".
std::string KindName(BlockKind kind) { return "kind " + std::to_string(static_cast<int>(kind)); }

}  // namespace

std::string FindDocumentFault(const Document& doc) {
    if (doc.linkUrls.size() != doc.linkTitles.size()) return "linkUrls and linkTitles differ in length";
    if (doc.nextId < 0) return "nextId is negative";
    if (doc.root.kind != BlockKind::Root) return "root is not of kind Root";
    const long long links = static_cast<long long>(doc.linkUrls.size());
    // Sized only after nextId was found non-negative, so the cast cannot wrap.
    std::vector<bool> idUsed(static_cast<size_t>(doc.nextId), false);
    std::vector<const Block*> pending{&doc.root};
    while (!pending.empty()) {
        const Block& block = *pending.back();
        pending.pop_back();
        for (const InlineSpan& span : block.spans) {
            // -1 means no link; any other value must lie in [0, links), so with 3 links both -2
            // and 3 fail.
            if (span.link != -1 && (span.link < 0 || span.link >= links)) {
                return "span link " + std::to_string(span.link) + " outside the link tables";
            }
        }
        if (block.kind == BlockKind::Details || block.kind == BlockKind::FrontMatter) {
            // The range test comes first so that idUsed is never indexed out of bounds.
            if (block.id < 0 || block.id >= doc.nextId) {
                return "block id " + std::to_string(block.id) + " not below nextId";
            }
            if (idUsed[static_cast<size_t>(block.id)]) return "block id " + std::to_string(block.id) + " used twice";
            idUsed[static_cast<size_t>(block.id)] = true;
        } else if (block.kind == BlockKind::Heading) {
            // A heading may keep -1 or index the heading list.
            if (block.id < -1 || block.id >= static_cast<long long>(doc.headings.size())) {
                return "heading id " + std::to_string(block.id) + " outside the heading list";
            }
        } else if (block.id != -1) {
            return "block of " + KindName(block.kind) + " has id " + std::to_string(block.id);
        }
        if (!block.children.empty() && !HoldsChildren(block.kind)) return "block of " + KindName(block.kind) + " has children";
        if (!block.spans.empty() && !HoldsSpans(block.kind)) return "block of " + KindName(block.kind) + " has spans";
        const BlockKind only = OnlyChildKind(block.kind);
        for (const Block& child : block.children) {
            if (child.kind == BlockKind::Root) return "a Root block below the root";
            // With no single allowed kind, every non-bound kind passes; otherwise the child must
            // match exactly, so a Paragraph directly in a List fails.
            if (only != BlockKind::Root ? child.kind != only : IsBoundKind(child.kind)) {
                return "block of " + KindName(child.kind) + " inside a block of " + KindName(block.kind);
            }
            // Children are popped last-first, so the fault reported need not be the first in
            // document order.
            pending.push_back(&child);
        }
    }
    return std::string();
}
