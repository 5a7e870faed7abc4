// DocumentInvariants.h - stops a fuzz target with a message when a reader breaks an invariant of the
// document (FindDocumentFault).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/DocumentCheck.h"

inline void RequireDocumentInvariants(const Document& doc) {
    const std::string fault = FindDocumentFault(doc);
    if (fault.empty()) return;
    std::fprintf(stderr, "document invariant broken: %s\n", fault.c_str());
    std::abort();
}
