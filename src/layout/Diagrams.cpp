#include "layout/Diagrams.h"

#include <algorithm>
#include <cstring>

#include "appearance/Color.h"
#include "diagrams/DiagramRender.h"

namespace {

// FNV-1a over the bytes, continuing from hash.
uint64_t HashBytes(uint64_t hash, const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}
constexpr uint64_t kHashStart = 14695981039346656037ull;

uint64_t StyleKey(const std::wstring& font, const DiagramColors& colours, double scale) {
    uint64_t hash = HashBytes(kHashStart, font.data(), font.size() * sizeof(wchar_t));
    const uint32_t values[] = {colours.background, colours.text,        colours.nodeFill,     colours.nodeBorder,
                               colours.line,       colours.clusterFill, colours.clusterBorder};
    hash = HashBytes(hash, values, sizeof(values));
    return HashBytes(hash, &scale, sizeof(scale));
}

// Takes the earlier layout's result for a diagram of this text and style out of the list: true when there is
// one, with the picture (empty when that diagram gave none). Once the style has changed nothing in the list
// can be shown again, and it is emptied at once so that its pictures are freed before new ones are made.
bool TakeEarlier(std::vector<DiagramPicture>* earlier, const DiagramPicture& wanted, std::shared_ptr<Picture>& picture) {
    if (!earlier || earlier->empty()) return false;
    if (earlier->front().styleKey != wanted.styleKey) {
        earlier->clear();
        return false;
    }
    auto found = std::find_if(earlier->begin(), earlier->end(),
                              [&](const DiagramPicture& entry) { return entry.textKey == wanted.textKey; });
    if (found == earlier->end()) return false;
    picture = std::move(found->picture);
    earlier->erase(found);
    return true;
}

}  // namespace

bool IsDiagramLanguage(const std::wstring& language) { return language == L"mermaid" || language == L"flowchart"; }

int64_t DiagramPictureBytes(const Picture& picture, int displayWidth, int displayHeight) {
    return int64_t(sizeof(Picture)) + int64_t(picture.pixels.capacity()) +
           int64_t(displayWidth) * int64_t(displayHeight) * 4;
}

int LayoutDiagram(LayoutPass& pass, const Block& block, const LayoutBox& box, int y) {
    const RenderStyle& style = pass.style;
    LayoutWork& work = pass.layout.work;
    // Once a bound is reached every later diagram shows its source, so the diagrams shown are the first ones
    // of the document whatever was laid out before.
    if (work.diagramsOverBudget > 0 || work.diagramsRendered + work.diagramsReused >= kMaxLayoutDiagrams) {
        ++work.diagramsOverBudget;
        return -1;
    }
    DiagramColors colours;
    colours.background = style.background;
    colours.text = style.text;
    colours.nodeFill = BlendColor(style.background, style.link, 0.12);
    colours.nodeBorder = style.link;
    colours.line = style.mutedText;
    colours.clusterFill = BlendColor(style.background, style.text, 0.05);
    colours.clusterBorder = style.border;
    DiagramPicture entry;
    entry.textKey = HashBytes(kHashStart, block.text.data(), block.text.size() * sizeof(wchar_t));
    entry.styleKey = StyleKey(style.textFace, colours, style.scale);

    int width = 0;
    int height = 0;
    std::shared_ptr<Picture> picture;
    if (TakeEarlier(pass.earlierDiagrams, entry, picture) &&
        (!picture || FitDiagramPicture(*picture, style.scale, box.width, width, height))) {
        ++work.diagramsReused;
    } else {
        picture = RenderDiagram(block.text.str(), style.textFace, colours, style.scale, box.width, width, height);
        ++work.diagramsRendered;
    }
    if (!picture) {
        pass.layout.diagrams.push_back(std::move(entry));
        return -1;
    }
    const int64_t bytes = DiagramPictureBytes(*picture, width, height);
    if (work.diagramBytes + bytes > kMaxLayoutDiagramBytes) {
        ++work.diagramsOverBudget;
        return -1;
    }
    work.diagramBytes += bytes;
    entry.picture = picture;
    pass.layout.diagrams.push_back(std::move(entry));

    Run run;
    run.kind = RunKind::Picture;
    run.picture = std::move(picture);
    const int left = box.left + (box.width - width) / 2;
    run.rect = RECT{left, y, left + width, y + height};
    pass.layout.runs.push_back(std::move(run));
    return y + height;
}
