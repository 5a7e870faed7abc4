#include "Document.h"

Block& Block::AppendChild(BlockKind childKind) {
    children.emplace_back(childKind);
    return children.back();
}

const SpanImage& InlineSpan::Image() const {
    static const SpanImage kNone;
    return image ? *image : kNone;
}

namespace {

const BlockNames kNoNames;

}  // namespace

const std::wstring& Block::Language() const { return (names ? *names : kNoNames).language; }

const std::wstring& Block::Anchor() const { return (names ? *names : kNoNames).anchor; }

void Block::SetLanguage(std::wstring language) {
    auto changed = std::make_shared<BlockNames>(names ? *names : kNoNames);
    changed->language = std::move(language);
    names = std::move(changed);
}

void Block::SetAnchor(std::wstring anchor) {
    auto changed = std::make_shared<BlockNames>(names ? *names : kNoNames);
    changed->anchor = std::move(anchor);
    names = std::move(changed);
}

void Block::AddSpan(std::wstring_view spanText, int32_t styleBits, int32_t linkIndex) {
    InlineSpan span;
    span.text = spanText;
    span.style = styleBits;
    span.link = linkIndex;
    spans.push_back(std::move(span));
}

int32_t Document::AddLink(std::wstring_view url, std::wstring_view title) {
    // The tables grow by a quarter rather than double: a document of many links would otherwise end with
    // up to as many unused entries as used ones.
    if (linkUrls.size() == linkUrls.capacity()) {
        const size_t grown = linkUrls.size() + linkUrls.size() / 4 + 16;
        linkUrls.reserve(grown);
        linkTitles.reserve(grown);
    }
    linkUrls.push_back(texts.Keep(url));
    linkTitles.push_back(texts.Keep(title));
    return static_cast<int32_t>(linkUrls.size()) - 1;
}

std::wstring ToLowerCopy(std::wstring s) {
    for (wchar_t& c : s) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return s;
}
