// CodeTokenizer.h - one scanner for every language of the Code family: the C-like languages, the
// hash-comment script languages, the shells, SQL and Lua.
//
// The LanguageSpec of the language (Highlight.h) says which comment markers and quotes it knows, whether
// words compare case-insensitively and which keyword sets hold its keywords and type names. One forward
// pass; every token is consumed whole, so a comment marker inside a string never starts a comment.
#pragma once

#include <string>
#include <vector>

#include "highlight/Highlight.h"

bool IsWordChar(wchar_t c);

void TokenizeCode(const std::wstring& text, const LanguageSpec& spec, std::vector<HighlightSpan>& spans);
