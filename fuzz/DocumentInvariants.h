// DocumentInvariants.h - the invariants every reader must leave in a Document, checked by the fuzz targets
// after each input: the link tables are parallel and every span link indexes them; every Details and
// FrontMatter block has its own id below nextId; a heading's id indexes the heading list; every other
// block has id -1. The tree is walked with an explicit stack, so a deep document cannot overflow it.
#pragma once

#include "document/Document.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Returns an empty string when the document is sound, else what is wrong.
inline std::string FindDocumentFault(const Document& doc) {
    if (doc.linkUrls.size() != doc.linkTitles.size()) return "linkUrls and linkTitles differ in length";
    if (doc.nextId < 0) return "nextId is negative";
    if (doc.root.kind != BlockKind::Root) return "root is not of kind Root";
    const long long links = static_cast<long long>(doc.linkUrls.size());
    std::vector<bool> idUsed(static_cast<size_t>(doc.nextId), false);
    std::vector<const Block*> pending{&doc.root};
    while (!pending.empty()) {
        const Block& block = *pending.back();
        pending.pop_back();
        for (const InlineSpan& span : block.spans) {
            if (span.link != -1 && (span.link < 0 || span.link >= links)) {
                return "span link " + std::to_string(span.link) + " outside the link tables";
            }
        }
        if (block.kind == BlockKind::Details || block.kind == BlockKind::FrontMatter) {
            if (block.id < 0 || block.id >= doc.nextId) {
                return "block id " + std::to_string(block.id) + " not below nextId";
            }
            if (idUsed[static_cast<size_t>(block.id)]) return "block id " + std::to_string(block.id) + " used twice";
            idUsed[static_cast<size_t>(block.id)] = true;
        } else if (block.kind == BlockKind::Heading) {
            if (block.id < -1 || block.id >= static_cast<long long>(doc.headings.size())) {
                return "heading id " + std::to_string(block.id) + " outside the heading list";
            }
        } else if (block.id != -1) {
            return "block of kind " + std::to_string(static_cast<int>(block.kind)) + " has id " +
                   std::to_string(block.id);
        }
        for (const Block& child : block.children) pending.push_back(&child);
    }
    return std::string();
}

// Stops the fuzzer with a message when the document breaks an invariant.
inline void RequireDocumentInvariants(const Document& doc) {
    const std::string fault = FindDocumentFault(doc);
    if (fault.empty()) return;
    std::fprintf(stderr, "document invariant broken: %s\n", fault.c_str());
    std::abort();
}
