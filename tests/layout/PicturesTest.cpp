#include <gtest/gtest.h>

#include "LayoutTestSupport.h"
#include "images/ImageCache.h"
#include "layout/Pictures.h"

namespace {

InlineSpan ImageSpan(const std::wstring& source) {
    InlineSpan span;
    span.kind = SpanKind::Image;
    span.source = source;
    return span;
}

// The cache answers a key that was planted in it, so a resolved picture shows which key was made.
TEST(ResolveImage, MakesTheKeyOfEachKindOfSource) {
    LayoutFixture f;
    ImageCache cache;
    f.style.images = &cache;
    f.style.baseDirectory = L"C:\\docs\\notes";
    static const struct {
        const wchar_t* source;
        const wchar_t* key;  // nullptr: no picture at all
    } kCases[] = {
        {L"file:///C:/Pictures/my%20pic.png?size=2#top", L"C:\\Pictures\\my pic.png"},
        {L"FILE:///D:/x.png", L"D:\\x.png"},
        {L"img/sub/a.png", L"C:\\docs\\notes\\img\\sub\\a.png"},
        {L"\\rooted.png", L"C:\\docs\\notes\\rooted.png"},
        {L"../up.png", L"C:\\docs\\up.png"},
        {L"\\\\server\\share\\u.png", L"\\\\server\\share\\u.png"},
        {L"data:image/png;base64,iVBORw0KGgo=", L"data:image/png;base64,iVBORw0KGgo="},
        {L"data:image/png,iVBORw0KGgo=", nullptr},         // not Base64
        {L"data:text/plain,a;base64,AAAA", nullptr},       // ";base64" after the comma
        {L"https://example.com/a.png", nullptr},          // web pictures are off
        {L"http://example.com/a.png", nullptr},
        {L"?only-a-query", nullptr},
        {L"", nullptr},
    };
    auto picture = std::make_shared<Picture>();
    for (const auto& c : kCases) {
        cache.pictures.clear();
        if (c.key) cache.pictures[c.key] = picture;
        LayoutPass pass(f.layout, f.style);
        std::shared_ptr<Picture> got = ResolveImage(pass, ImageSpan(c.source));
        EXPECT_EQ(got, c.key ? picture : nullptr) << c.source;
    }
    // A Base64 text that does not decode gives nothing, and nothing is stored.
    cache.pictures.clear();
    LayoutPass pass(f.layout, f.style);
    EXPECT_EQ(ResolveImage(pass, ImageSpan(L"data:image/png;base64,@@@@")), nullptr);
    EXPECT_TRUE(cache.pictures.empty());
}

TEST(ResolveImage, EmbeddedBytesAndMissingCache) {
    LayoutFixture f;
    InlineSpan span = ImageSpan(L"ignored.png");
    span.imageBytes = std::make_shared<const std::string>("\x89PNG");
    LayoutPass none(f.layout, f.style);
    EXPECT_EQ(ResolveImage(none, span), nullptr) << "no image cache: never resolved";

    ImageCache cache;
    f.style.images = &cache;
    LayoutPass pass(f.layout, f.style);
    EXPECT_EQ(ResolveImage(pass, span), nullptr);
    const std::wstring key = L"mem:" + std::to_wstring(reinterpret_cast<uintptr_t>(span.imageBytes.get()));
    ASSERT_EQ(cache.pictures.count(key), 1u) << "the failure is remembered under the buffer's key";
    auto picture = std::make_shared<Picture>();
    cache.pictures[key] = picture;
    EXPECT_EQ(ResolveImage(pass, span), picture);
}

TEST(ResolveImage, MissingFileIsRememberedAndShowsItsPlaceholder) {
    LayoutFixture f;
    ImageCache cache;
    f.style.images = &cache;
    f.style.baseDirectory = L"C:\\nowhere";
    InlineSpan span = ImageSpan(L"missing.png");
    span.text = L"a chart";
    f.Lay({span}, 500);
    EXPECT_EQ(cache.pictures.count(L"C:\\nowhere\\missing.png"), 1u);
    EXPECT_EQ(f.layout.text, L" a chart \n");
}

}  // namespace
