// Anchors.h - heading anchors, link targets and data URIs.
//
// Every reader that finishes a heading block calls AssignHeadingAnchor, which records the heading's plain
// text and an anchor name unique within the document (a trailing "{#id}" or "(#id)" chooses it, else a
// slug of the text; repeats get "-1", "-2", ...). PercentDecode and DecodeEmbeddedBase64 serve link
// targets, picture paths and embedded pictures.
#pragma once

#include <string>

#include "document/Document.h"

// Gives the heading block its entry in Document::headings: may shorten its last span (custom id), sets its
// id to the index of the new entry.
void AssignHeadingAnchor(Document& doc, Block& heading);

// The anchor name of a heading's plain text: letters and digits lower-cased, spaces become '-', most
// punctuation dropped.
std::wstring MakeSlug(const std::wstring& text);

// Decodes %XX escapes as UTF-8; a '%' without two hexadecimal digits stays.
std::wstring PercentDecode(const std::wstring& text);

// Appends the bytes of Base64 text (standard and URL-safe alphabets, white space skipped, ended by the
// first '='). False for any other unit or when no byte came out.
bool DecodeEmbeddedBase64(const std::wstring& text, std::string& bytes);
