/*
 * Turns diagram text into trimmed lines, names the diagram kind from the first word of those
 * lines, and provides the colour arithmetic the renderers share. SplitDiagramLines runs first, and
 * DetectDiagramKind reads only its first line. The colour helpers take COLORREF-style values with
 * red in the low byte.
 */
#include "diagrams/Diagram.h"

#include <cmath>
#include <cwctype>

#include "diagrams/DiagramText.h"
#include "document/Document.h"

namespace {

// The first words of the kinds, in the order they are tried.
struct KindWord {
    const wchar_t* word;
    DiagramKind kind;
};
// Tried in order, and the first match wins; the word is lowercased first, so every entry is
// lowercase. "gitgraph:" is listed because the first word is cut only at a space, tab or ';', so a
// trailing colon stays.
constexpr KindWord kKindWords[] = {
    {L"flowchart", DiagramKind::Flowchart},
    {L"graph", DiagramKind::Flowchart},
    {L"flowchart-elk", DiagramKind::Flowchart},
    {L"sequencediagram", DiagramKind::Sequence},
    {L"classdiagram", DiagramKind::Class},
    {L"classdiagram-v2", DiagramKind::Class},
    {L"statediagram", DiagramKind::State},
    {L"statediagram-v2", DiagramKind::State},
    {L"erdiagram", DiagramKind::ER},
    {L"gantt", DiagramKind::Gantt},
    {L"mindmap", DiagramKind::Mindmap},
    {L"pie", DiagramKind::Pie},
    {L"timeline", DiagramKind::Timeline},
    {L"gitgraph", DiagramKind::GitGraph},
    {L"gitgraph:", DiagramKind::GitGraph},
};

}  // namespace

std::vector<std::wstring> SplitDiagramLines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    bool frontMatterSeen = false;
    bool inFrontMatter = false;
    const size_t lastClose = text.rfind(L"}%%");
    size_t start = 0;
    // The `<=` gives a final empty piece after a trailing newline, and that piece is dropped
    // below. An empty text makes a single pass.
    while (start <= text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        size_t lead = start;
        while (lead < end && std::iswspace(text[lead])) ++lead;
        std::wstring piece = TrimWhitespace(text.substr(start, end - start));
        // Lines inside front matter are dropped up to and including the closing "---".
        if (inFrontMatter) {
            start = end + 1;
            if (piece == L"---") inFrontMatter = false;
            continue;
        }
        const size_t directiveEnd = DirectiveLineEnd(text, lead, lastClose);
        // When DirectiveLineEnd gives a position, the scan resumes after it instead of after this
        // line's end.
        start = (directiveEnd == std::wstring::npos ? end : directiveEnd) + 1;
        if (piece.empty() || piece.compare(0, 2, L"%%") == 0) continue;
        // Front matter is recognised only once, and only before any line is kept.
        if (lines.empty() && !frontMatterSeen && piece == L"---") {
            frontMatterSeen = true;
            inFrontMatter = true;
            continue;
        }
        lines.push_back(std::move(piece));
    }
    return lines;
}

DiagramKind DetectDiagramKind(const std::vector<std::wstring>& lines) {
    if (lines.empty()) return DiagramKind::Unknown;
    std::wstring word = ToLowerCopy(lines[0]);
    const size_t cut = word.find_first_of(L" \t;");
    if (cut != std::wstring::npos) word.resize(cut);
    for (const KindWord& entry : kKindWords)
        if (word == entry.word) return entry.kind;
    return DiagramKind::Unknown;
}

uint32_t MixColors(uint32_t a, uint32_t b, double t) {
    uint32_t result = 0;
    // Shifts 0, 8 and 16 cover the low three bytes. For example, 0 mixed toward 255 at t = 0.5
    // gives 127.5, which rounds to 128.
    for (int shift = 0; shift <= 16; shift += 8) {
        const double from = double((a >> shift) & 0xFF);
        const double to = double((b >> shift) & 0xFF);
        const long channel = std::lround(from + (to - from) * t);
        // Clamps the channel for t outside [0, 1].
        result |= uint32_t(channel < 0 ? 0 : channel > 255 ? 255 : channel) << shift;
    }
    return result;
}

uint32_t ContrastTextColor(uint32_t fill) {
    const double r = double(fill & 0xFF);
    const double g = double((fill >> 8) & 0xFF);
    const double b = double((fill >> 16) & 0xFF);
    // Weighted brightness: a white fill scores 255, which is above 150, so it gets the dark grey.
    return 0.299 * r + 0.587 * g + 0.114 * b > 150.0 ? 0x00191919u : 0x00FFFFFFu;
}
