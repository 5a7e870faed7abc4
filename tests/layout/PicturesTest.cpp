#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "LayoutTestSupport.h"
#include "TestSupport.h"
#include "images/ImageFixtures.h"
#include "images/Download.h"
#include "images/ImageCache.h"
#include "document/MarkdownDocument.h"
#include "layout/BlockLayout.h"
#include "layout/LayoutInternal.h"
#include "layout/Pictures.h"

namespace {

InlineSpan ImageSpan(const std::wstring& source, int32_t width = 0, int32_t height = 0,
                     std::shared_ptr<const std::string> bytes = nullptr) {
    InlineSpan span;
    span.kind = SpanKind::Image;
    auto shown = MakeSharedRecord<SpanImage>();
    shown->source = source;
    shown->width = width;
    shown->height = height;
    shown->imageBytes = std::move(bytes);
    span.image = std::move(shown);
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
        {L"\\\\server\\share\\u.png", nullptr},  // another host: only with web pictures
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
    InlineSpan span = ImageSpan(L"ignored.png", 0, 0, std::make_shared<const std::string>("\x89PNG"));
    LayoutPass none(f.layout, f.style);
    EXPECT_EQ(ResolveImage(none, span), nullptr) << "no image cache: never resolved";

    ImageCache cache;
    f.style.images = &cache;
    LayoutPass pass(f.layout, f.style);
    EXPECT_EQ(ResolveImage(pass, span), nullptr);
    const std::wstring key = L"mem:" + std::to_wstring(reinterpret_cast<uintptr_t>(span.Image().imageBytes.get()));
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

// A document that names one picture file in many spellings (case, separators, file URLs, dot segments)
// reads and decodes it once.
TEST(ResolveImage, OneFileInManySpellingsIsOnePicture) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = temp;
    if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    const std::wstring path = folder + L"\\kestrana-Spelled.png";
    const std::string bytes = ReadTestData("images/palette.png");
    {
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr);
        CloseHandle(h);
    }
    std::wstring forward = folder;
    for (wchar_t& c : forward)
        if (c == L'\\') c = L'/';
    LayoutFixture f;
    ImageCache cache;
    f.style.images = &cache;
    f.style.baseDirectory = folder;
    const std::wstring spellings[] = {
        L"kestrana-Spelled.png",
        L"KESTRANA-SPELLED.PNG",
        L"./sub/../kestrana-spelled.png",
        L"file:///" + forward + L"/kestrana-spelled.Png",
        forward + L"//Kestrana-Spelled.png",
        path,
    };
    LayoutPass pass(f.layout, f.style);
    std::shared_ptr<Picture> first = ResolveImage(pass, ImageSpan(spellings[0]));
    ASSERT_NE(first, nullptr);
    for (const std::wstring& source : spellings)
        EXPECT_EQ(ResolveImage(pass, ImageSpan(source)), first) << std::string(source.begin(), source.end());
    EXPECT_EQ(cache.pictures.size(), 1u);
    DeleteFileW(path.c_str());
}

// Lays the pictures out between two words, checks that both words are shown, and counts the pictures
// shown.
size_t LayBetweenText(LayoutFixture& f, std::initializer_list<std::string> files) {
    SpanList spans;
    InlineSpan before;
    before.text = L"before ";
    spans.push_back(before);
    for (const std::string& file : files) {
        InlineSpan image = ImageSpan(L"", 0, 0, std::make_shared<const std::string>(file));
        image.text = L"bad";
        spans.push_back(image);
    }
    InlineSpan after;
    after.text = L" after";
    spans.push_back(after);
    f.Lay(spans, 500);
    EXPECT_EQ(f.layout.text.substr(0, 7), L"before ");
    EXPECT_NE(f.layout.text.find(L" after"), std::wstring::npos);
    size_t shown = 0;
    for (const ::Run& run : f.layout.runs) shown += run.kind == RunKind::Picture;
    return shown;
}

// Pictures that cannot be shown (hostile headers, broken files, TIFF tiles far past their image) show their
// placeholders between the text around them, and hold no pixels.
TEST(ResolveImage, HostilePicturesLeaveTheRestOfTheDocument) {
    using namespace fixtures;
    LayoutFixture f;
    ImageCache cache;
    f.style.images = &cache;
    EXPECT_EQ(LayBetweenText(f, {Bmp(1073741825, 1), Jpeg(64250, 64250), Png(65535, 65535, 1, 0),
                                 Bmp(131168, 4096, 5000), Png(20, 10).substr(0, 40), OneTileTiff(4096, 65536),
                                 OneTileTiff(256, 1u << 20)}),
              0u);
    EXPECT_EQ(cache.pictures.size(), 7u);
    EXPECT_EQ(cache.pixelBytes, 0u);
}

// Pictures whose decoding would cost far more than they show (data that inflate on past the rows, a frame
// past the streaming decoder's work, a JPEG of thousands of scans, an animation of many frames) are shown
// or refused at once, between the text around them.
TEST(ResolveImage, CostlyPicturesLeaveTheRestOfTheDocument) {
    using namespace fixtures;
    LayoutFixture f;
    ImageCache cache;
    f.style.images = &cache;
    const std::string rows = '\0' + std::string(40 * 3, '\x60');
    const std::string text = PngChunk("zTXt", std::string("Comment\0\0", 9) + ZlibRuns("x", 1, uint64_t(1) << 30));
    EXPECT_EQ(LayBetweenText(f, {PngOf(40, 1, 8, 2, ZlibRuns(rows, 3, uint64_t(1) << 30)),
                                 PngOf(1, 1u << 30, 8, 0, ZlibRuns(std::string(1, '\0'), 1, uint64_t(2) << 30)),
                                 ProgressiveJpeg(4000, 4000, 20000), AnimatedGif(300, 300, 100),
                                 PngOf(1, 1, 8, 2, ZlibStored(rows.substr(0, 4)), text, 1u << 20, 1)}),
              3u)
        << "the run-on PNG, the animation's first frame and the interlaced PNG of a gigabyte of text";
    EXPECT_EQ(cache.pictures.size(), 5u);
}

// The span's width and height size the picture, keeping its aspect ratio where one is missing, at the
// style's scale.
TEST(ResolveImage, SpanSizesMakeThePictureSize) {
    static const struct {
        double scale;
        int width, height;  // the span's
        int w, h;           // the picture run's
    } kCases[] = {
        {1, 0, 0, 200, 100}, {1, 50, 0, 50, 25},  {1, 0, 20, 40, 20},
        {1, 30, 70, 30, 70}, {1.5, 0, 0, 300, 150}, {1.5, 50, 0, 75, 37},
        // Sizes no document reader makes stay inside the layout's bound on a side, and fit the box.
        {1, 10, INT32_MAX, 10, kMaxPictureItemSide},
        {5, 10, INT32_MAX, 50, kMaxPictureItemSide},
        {1, INT32_MAX, 0, 2000, 1000},
        {1, 0, INT32_MAX, 2000, 1000},
        {1, INT32_MIN, 0, 2000, 1000},  // a percentage far past 100 is the whole width
        {1, -1, 0, 20, 10},
    };
    ImageCache cache;
    auto picture = std::make_shared<Picture>();
    picture->Assign(std::vector<uint8_t>(4 * 4, 255), 2, 2, 200, 100);
    cache.pictures[L"C:\\p.png"] = picture;
    for (const auto& c : kCases) {
        LayoutFixture f;
        f.style.images = &cache;
        f.style.scale = c.scale;
        InlineSpan span = ImageSpan(L"C:\\p.png", c.width, c.height);
        f.Lay({span}, 2000);
        const ::Run* run = nullptr;
        for (const ::Run& r : f.layout.runs)
            if (r.kind == RunKind::Picture) run = &r;
        ASSERT_NE(run, nullptr) << c.width << "x" << c.height;
        EXPECT_EQ(run->rect.right - run->rect.left, c.w) << c.scale << " " << c.width << "x" << c.height;
        EXPECT_EQ(run->rect.bottom - run->rect.top, c.h) << c.scale << " " << c.width << "x" << c.height;
    }
}

// A picture whose document asks for a height of 2^31 - 1 pixels no longer blanks the page: the text before
// and after it is laid out in order below one another, and the page's height stays a real size.
TEST(ResolveImage, AHugeSizeLeavesTheRestOfThePageShown) {
    ImageCache cache;
    auto picture = std::make_shared<Picture>();
    picture->Assign(std::vector<uint8_t>(4 * 4, 255), 2, 2, 200, 100);
    cache.pictures[L"C:\\s.png"] = picture;
    for (const wchar_t* image : {L"<img src=\"C:\\s.png\" width=\"10\" height=\"2147483647\">",
                                 L"<img src=\"C:\\s.png\" width=\"2147483647\" height=\"2147483647\">",
                                 L"<img src=\"C:\\s.png\" width=\"-2147483648%\">"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(image)));
        std::wstring text = L"Before the picture.\n\n";
        for (int i = 0; i < 3; ++i) text += std::wstring(image) + L"\n\nAfter it " + std::to_wstring(i) + L".\n\n";
        Document document;
        ParseMarkdownDocument(text, document);
        Layout layout;
        RenderStyle style = LayoutFixture().style;
        style.contentWidth = 600;
        style.images = &cache;
        LayoutDocument(layout, document, style);
        EXPECT_FALSE(layout.truncated);
        EXPECT_NE(layout.text.find(L"Before the picture."), std::wstring::npos);
        EXPECT_NE(layout.text.find(L"After it 2."), std::wstring::npos);
        int pictures = 0, previousBottom = 0;
        for (const ::Run& run : layout.runs) {
            if (run.kind != RunKind::Picture && run.kind != RunKind::Text) continue;
            pictures += run.kind == RunKind::Picture;
            EXPECT_GE(run.rect.top, previousBottom) << "each block below the one before";
            EXPECT_GT(run.rect.bottom, run.rect.top);
            EXPECT_LE(run.rect.bottom - run.rect.top, kMaxPictureItemSide);
            EXPECT_LE(run.rect.right, style.contentWidth);
            previousBottom = run.rect.bottom;
        }
        EXPECT_EQ(pictures, 3);
        EXPECT_GE(layout.height, previousBottom);
        EXPECT_LT(layout.height, 4 * kMaxPictureItemSide);
    }
}

// A path that reaches another machine would make the system offer it the user's credentials, and a device
// is no picture: neither is opened, with web pictures on or off, except files of the document's own host.
TEST(ResolveImage, PathsToOtherHostsAndDevicesAreNeverOpened) {
    LayoutFixture f;
    ImageCache cache;
    f.style.images = &cache;
    static const struct {
        const wchar_t* base;
        const wchar_t* source;
        const wchar_t* key;  // what a picture shown would be keyed under; null: never shown
    } kCases[] = {
        {L"C:\\docs", L"\\\\evil\\share\\p01.png", nullptr},
        {L"C:\\docs", L"//evil/share/x.png", nullptr},
        {L"C:\\docs", L"/\\evil/share/x.png", nullptr},
        {L"C:\\docs", L"%5C%5Cevil%5Cshare%5Cx.png", nullptr},
        {L"C:\\docs", L"file://///evil/share/x.png", nullptr},
        {L"C:\\docs", L"\\\\localhost\\c$\\p20.png", nullptr},
        {L"C:\\docs", L"\\\\evil@SSL@443\\share\\p19.png", nullptr},
        {L"C:\\docs", L"\\\\.\\UNC\\evil\\share\\p23.png", nullptr},
        {L"C:\\docs", L"\\\\?\\UNC\\evil\\share\\p23.png", nullptr},
        {L"C:\\docs", L"\\\\.\\pipe\\p06", nullptr},
        {L"C:\\docs", L"//./CON", nullptr},
        {L"C:\\docs", L"\\\\.\\COM1", nullptr},
        {L"C:\\docs", L"AUX.png", nullptr},
        {L"C:\\docs", L"img/nul.jpg", nullptr},
        {L"\\\\server\\share\\docs", L"\\\\evil\\share\\x.png", nullptr},
        {L"C:\\docs", L"img/a.png", L"C:\\docs\\img\\a.png"},
        {L"\\\\server\\share\\docs", L"img/a.png", L"\\\\server\\share\\docs\\img\\a.png"},
        {L"\\\\server\\share\\docs", L"\\\\SERVER\\share\\other\\b.png", L"\\\\SERVER\\share\\other\\b.png"},
    };
    auto picture = std::make_shared<Picture>();
    for (bool web : {false, true}) {
        f.style.webImages = web;
        for (const auto& c : kCases) {
            f.style.baseDirectory = c.base;
            cache.pictures.clear();
            if (c.key) {
                // Keyed as the system normalises the path.
                wchar_t full[520];
                const DWORD n = GetFullPathNameW(c.key, 520, full, nullptr);
                cache.pictures[n > 0 && n < 520 ? std::wstring(full, n) : std::wstring(c.key)] = picture;
            }
            LayoutPass pass(f.layout, f.style);
            EXPECT_EQ(ResolveImage(pass, ImageSpan(c.source)), c.key ? picture : nullptr)
                << c.source << " from " << c.base << (web ? " with" : " without") << " web pictures";
            if (!c.key) {
                EXPECT_TRUE(cache.pictures.empty()) << c.source << ": nothing was tried";
            }
        }
    }
    // file://host/... names a web address that is not https: never loaded.
    f.style.webImages = true;
    f.style.baseDirectory = L"C:\\docs";
    cache.pictures.clear();
    LayoutPass pass(f.layout, f.style);
    EXPECT_EQ(ResolveImage(pass, ImageSpan(L"file://evil/share/x.png")), nullptr);
    EXPECT_TRUE(cache.pictures.empty());
}

// Web pictures against the local HTTPS server that scripts/with-https-server.sh starts.
std::wstring ServerUrl(const std::wstring& path) {
    const char* port = std::getenv("KESTRANA_HTTPS_PORT");
    return L"https://localhost:" + std::wstring(port, port + std::strlen(port)) + path;
}

int ServerHits(const std::wstring& path) {
    std::string body;
    return HttpsGet(ServerUrl(L"/hits" + path), body) ? std::atoi(body.c_str()) : -1;
}

// Lays the spans out in a new layout with the style; returns its picture runs and, when asked, its text.
size_t LayOut(const RenderStyle& style, const SpanList& spans, std::wstring* text = nullptr) {
    LayoutFixture f;
    f.style = style;
    f.layout.SetFaces(f.style);
    f.Lay(spans, 2000);
    if (text) *text = f.layout.text;
    size_t n = 0;
    for (const ::Run& run : f.layout.runs) n += run.kind == RunKind::Picture;
    return n;
}

bool AnyPending(ImageCache& cache) {
    std::lock_guard<std::mutex> lock(cache.shared->mutex);
    return !cache.shared->pending.empty();
}

// Lays the spans out again, as the viewer does when a download has finished, until none is running.
void LayOutUntilSettled(const RenderStyle& style, ImageCache& cache, const SpanList& spans) {
    for (int round = 0; round < 2000; ++round) {
        LayOut(style, spans);
        if (!AnyPending(cache)) return;
        Sleep(10);
    }
}

#define REQUIRE_SERVER()                  \
    if (!std::getenv("KESTRANA_HTTPS_PORT")) \
    GTEST_SKIP() << "no local HTTPS server (run through scripts/with-https-server.sh)"

TEST(WebPicture, ArrivesAndReplacesItsPlaceholderAtTheNextLayout) {
    REQUIRE_SERVER();
    RenderStyle style = LayoutFixture().style;
    ImageCache cache;
    style.images = &cache;
    InlineSpan span = ImageSpan(ServerUrl(L"/picture/layout.png"));
    span.text = L"chart";
    EXPECT_EQ(LayOut(style, {span}), 0u);
    EXPECT_FALSE(AnyPending(cache)) << "web pictures are off: nothing is fetched";

    style.webImages = true;
    std::wstring text;
    EXPECT_EQ(LayOut(style, {span, span}, &text), 0u) << "placeholders while the download runs";
    EXPECT_EQ(text, L" chart  chart \n");
    LayOutUntilSettled(style, cache, {span, span});
    EXPECT_EQ(LayOut(style, {span, span}), 2u) << "both places show the picture";
    EXPECT_EQ(ServerHits(L"/picture/layout.png"), 1);
}

// More distinct web pictures than the downloader keeps results for: each is still fetched exactly once
// while the document stays loaded, and the layouts stop once all have arrived.
TEST(WebPicture, ManyDistinctPicturesAreEachFetchedOnce) {
    REQUIRE_SERVER();
    RenderStyle style = LayoutFixture().style;
    ImageCache cache;
    style.images = &cache;
    style.webImages = true;
    SpanList spans;
    for (int i = 0; i < 80; ++i) spans.push_back(ImageSpan(ServerUrl(L"/picture/many-" + std::to_wstring(i) + L".png")));
    LayOutUntilSettled(style, cache, spans);
    EXPECT_EQ(LayOut(style, spans), 80u);
    for (int i = 0; i < 80; i += 7)
        EXPECT_EQ(ServerHits(L"/picture/many-" + std::to_wstring(i) + L".png"), 1) << i;
    LayOut(style, spans);
    EXPECT_FALSE(AnyPending(cache)) << "a further layout starts no download";
}

}  // namespace
