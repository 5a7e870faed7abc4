/*
 * Lays out a parsed sequence diagram: LayOutSequenceDiagram checks the limits and measures every
 * text, then LayOutHorizontally places the lifelines and sets the width, LayOutVertically gives
 * each event its rows and collects activation bars, and FitBlockLabels widens the content using
 * the nesting depths the vertical pass stored. Each pass reads what the one before it wrote, so
 * their order is fixed. The exported helpers then derive note boxes, message ends and number boxes
 * from the laid-out model and its bars.
 */
#include "diagrams/sequence/SequenceLayout.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace {

// What a bracketed label needs beyond its text: the two brackets and a margin before the frame's right side.
constexpr double kBlockLabelRoom = 20;

// Text plus 24 of padding, never narrower than 60.
double NoteWidth(const SequenceEvent& note) { return std::max(note.textWidth + 24, 60.0); }

// An empty diagram fails here too, as does one over the participant, event or label-length limits.
bool WithinLimits(const SequenceDiagram& model) {
    if (model.participants.empty() || model.participants.size() > kMaxSequenceParticipants ||
        model.events.size() > kMaxSequenceEvents)
        return false;
    for (const SequenceParticipant& p : model.participants)
        if (p.label.size() > kMaxLabelLength) return false;
    for (const SequenceEvent& e : model.events)
        if (e.text.size() > kMaxLabelLength) return false;
    return true;
}

// Width and height stay 0 without a measuring callback or text, so an empty label takes no room.
void Measure(DiagramMeasure measure, DiagramFont font, const std::wstring& text, double& width, double& height) {
    width = height = 0;
    if (measure.measure && !text.empty()) measure.measure(measure.context, font, text, width, height);
}

// Widens the gaps between neighbouring participants until every text fits between the lifelines it spans,
// and places the lifelines.
void LayOutHorizontally(SequenceDiagram& model, SequenceLayout& layout) {
    std::vector<SequenceParticipant>& people = model.participants;
    const int32_t n = int32_t(people.size());
    const int32_t last = n - 1;
    // gap[k] is the distance between lifelines k and k + 1: half of each box plus 24, at least
    // 110. Example: boxes 80 and 200 wide give 164.
    std::vector<double> gap(size_t(std::max(n - 1, 0)));
    for (int32_t k = 0; k + 1 < n; ++k)
        gap[size_t(k)] = std::max((people[size_t(k)].boxWidth + people[size_t(k + 1)].boxWidth) / 2 + 24, 110.0);
    // Extra margins beyond the first and last boxes, for texts that stick out where there is no
    // gap to widen.
    double left = 0, right = 0;
    std::vector<SequenceSpan> spans;
    auto half = [&](int32_t p) { return people[size_t(p)].boxWidth / 2; };
    for (const SequenceEvent& e : model.events) {
        const int32_t p = e.participant1, q = e.participant2;
        if (e.kind == SequenceEventKind::Message) {
            // A self-message's loop and text lie right of its lifeline and need textWidth + 56,
            // taken from the next gap or, on the last participant, from the right margin less the
            // box's half. Example: text 100 on a last box 80 wide gives right = 116.
            if (p == q) {
                const double need = e.textWidth + 56;
                if (p == last)
                    right = std::max(right, need - half(p));
                else
                    spans.push_back({p, p + 1, need});
            } else {
                spans.push_back({std::min(p, q), std::max(p, q), e.textWidth + 36});
            }
        } else if (e.kind == SequenceEventKind::Note) {
            const double w = NoteWidth(e);
            if (e.notePlacement == NotePlacement::RightOf) {
                if (p == last)
                    right = std::max(right, w + 10 - half(p));
                else
                    spans.push_back({p, p + 1, w + 20});
            } else if (e.notePlacement == NotePlacement::LeftOf) {
                if (p == 0)
                    left = std::max(left, w + 10 - half(p));
                else
                    spans.push_back({p - 1, p, w + 20});
            } else if (q >= 0 && q != p) {
                // A note over two lifelines reaches 20 past each, as SequenceNoteBox draws it, so
                // the gaps between them need only its width less 40.
                spans.push_back({std::min(p, q), std::max(p, q), w - 40});
            } else {
                // A note over one lifeline takes half its width on each side, plus 12 toward a
                // neighbour.
                const double h = w / 2;
                if (p == 0)
                    left = std::max(left, h - half(p));
                else
                    spans.push_back({p - 1, p, h + 12});
                if (p == last)
                    right = std::max(right, h - half(p));
                else
                    spans.push_back({p, p + 1, h + 12});
            }
        }
    }
    // Spans over fewer gaps are met first, so a wider span only adds what the narrower ones left
    // short, shared evenly. Example: need 300 over gaps 110 and 150 adds 20 to each.
    std::stable_sort(spans.begin(), spans.end(),
                     [](const SequenceSpan& a, const SequenceSpan& b) { return a.last - a.first < b.last - b.first; });
    for (const SequenceSpan& span : spans) {
        double sum = 0;
        for (int32_t k = span.first; k < span.last; ++k) sum += gap[size_t(k)];
        if (sum >= span.need) continue;
        const double grow = (span.need - sum) / double(span.last - span.first);
        for (int32_t k = span.first; k < span.last; ++k) gap[size_t(k)] += grow;
    }
    people[0].x = people[0].boxWidth / 2 + left;
    for (int32_t k = 1; k < n; ++k) people[size_t(k)].x = people[size_t(k - 1)].x + gap[size_t(k - 1)];
    layout.width = people[size_t(last)].x + people[size_t(last)].boxWidth / 2 + right;
}

// Moves a cursor down from just below the header; each event's y is the top of its row. Each
// participant has a stack of activation tops, and a bar is recorded when its top is popped, with
// the depth it held on the stack.
void LayOutVertically(SequenceDiagram& model, SequenceLayout& layout) {
    double cursor = layout.header + 20;
    bool numbering = false;
    int32_t counter = 0;
    std::vector<std::vector<double>> stacks(model.participants.size());
    std::vector<size_t> openBlocks;
    for (SequenceEvent& e : model.events) {
        e.y = cursor;
        switch (e.kind) {
        case SequenceEventKind::Message:
            e.lineY = cursor + e.textHeight + 8;
            // The counter restarts at 1 whenever numbering is switched on; messages while it is
            // off keep number 0.
            if (numbering) e.number = ++counter;
            if (e.activateTarget) stacks[size_t(e.participant2)].push_back(e.lineY);
            if (e.deactivateSource) PopActivation(stacks, layout.activations, e.participant1, e.lineY);
            cursor = e.lineY;
            // A self-message's loop ends 22 below its line and its row is 40 high; other messages
            // take 16.
            if (e.participant1 == e.participant2) {
                e.endY = cursor + 22;
                cursor += 40;
            } else {
                cursor += 16;
            }
            break;
        case SequenceEventKind::Note: cursor += e.textHeight + 26; break;
        case SequenceEventKind::BlockStart:
            e.depth = int32_t(openBlocks.size());
            // The range loop yields references, so the event's index comes from its address.
            openBlocks.push_back(size_t(&e - model.events.data()));
            // A rect has no tag row, hence 4 instead of 30.
            cursor += e.keyword == L"rect" ? 4 : 30;
            break;
        case SequenceEventKind::BlockSection:
            e.y = cursor + 8;
            cursor = cursor + 8 + std::max(e.textHeight + 10, 22.0);
            break;
        case SequenceEventKind::BlockEnd:
            // Closes the innermost block still open in this walk, found on openBlocks rather than
            // through participant1.
            if (!openBlocks.empty()) {
                model.events[openBlocks.back()].endY = cursor + 2;
                openBlocks.pop_back();
            }
            cursor += 14;
            break;
        case SequenceEventKind::Activate:
            stacks[size_t(e.participant1)].push_back(cursor);
            cursor += 2;
            break;
        case SequenceEventKind::Deactivate:
            PopActivation(stacks, layout.activations, e.participant1, cursor);
            cursor += 2;
            break;
        case SequenceEventKind::Autonumber:
            numbering = e.participant1 == 1;
            if (numbering) counter = 0;
            break;
        }
    }
    // Blocks left unclosed and bars never ended run to the last row.
    for (size_t b : openBlocks) model.events[b].endY = cursor;
    for (size_t p = 0; p < stacks.size(); ++p)
        for (size_t d = 0; d < stacks[p].size(); ++d)
            layout.activations.push_back({int32_t(p), int32_t(d), stacks[p][d], cursor});
    layout.bottomRow = cursor + 8;
}

// Widens the content until every block's keyword and label, and every section's label, lie inside the frame
// they are drawn in (frames span the whole width, inset by 8 per level of nesting); the room goes to the
// right of the participants.
void FitBlockLabels(const SequenceDiagram& model, DiagramMeasure measure, SequenceLayout& layout) {
    // Each distinct keyword is measured once and cached here.
    std::map<std::wstring, double> keywordWidths;  // a diagram has few keywords and many blocks
    // Stays -1 outside any block, so a section there is fitted as at depth 0.
    int32_t depth = -1;  // of the innermost open block
    for (const SequenceEvent& e : model.events) {
        double need = 0;
        if (e.kind == SequenceEventKind::BlockStart) {
            depth = e.depth;
            // A rect still sets the depth for its sections but has no tag or label to fit.
            if (e.keyword == L"rect") continue;
            // Example: a block at depth 0 whose keyword is 30 wide and label 100 wide needs 8 + 30
            // + 26 + 100 + 20 = 184; without a label, 8 + 30 + 18 = 56.
            auto found = keywordWidths.find(e.keyword);
            if (found == keywordWidths.end()) {
                double w = 0, h = 0;
                Measure(measure, DiagramFont::SmallBold, e.keyword, w, h);
                found = keywordWidths.emplace(e.keyword, w).first;
            }
            // The tag reaches k + 18 into the frame; a label starts at k + 26 and is its text, two brackets
            // and a margin as wide as the frame's inset.
            need = 8 + 16.0 * e.depth + found->second + (e.text.empty() ? 18 : 26 + e.textWidth + kBlockLabelRoom);
        } else if (e.kind == SequenceEventKind::BlockSection) {
            if (!e.text.empty()) need = 16 + 16.0 * std::max(depth, 0) + e.textWidth + kBlockLabelRoom;
        } else if (e.kind == SequenceEventKind::BlockEnd) {
            const int32_t start = e.participant1;
            // An end returns to its block's parent depth, read through participant1; an
            // out-of-range start resets it to -1.
            depth = start >= 0 && size_t(start) < model.events.size() ? model.events[size_t(start)].depth - 1 : -1;
        }
        // The width only grows here, to the widest label's need.
        layout.width = std::max(layout.width, need);
    }
}

}  // namespace

// Numbers take a text colour contrasting with the line colour.
uint32_t SequenceNumberColour(const DiagramColors& colours) { return ContrastTextColor(colours.line); }

// Ends that participant's innermost open bar at y; a deactivation with none open adds nothing.
void PopActivation(std::vector<std::vector<double>>& stacks, std::vector<SequenceActivation>& activations,
                   int32_t participant, double y) {
    std::vector<double>& stack = stacks[size_t(participant)];
    if (stack.empty()) return;
    activations.push_back({participant, int32_t(stack.size()) - 1, stack.back(), y});
    stack.pop_back();
}

// Offset of a message end from its lifeline: 0 when no bar covers y, 5 for one bar, 4 more per
// nested level, so two nested bars give 9.
double ActivationOffset(const SequenceLayout& layout, int32_t participant, double y) {
    int32_t deepest = 0;  // the largest depth + 1 among the bars at y
    for (const SequenceActivation& a : layout.activations)
        if (a.participant == participant && a.top <= y && y <= a.bottom) deepest = std::max(deepest, a.depth + 1);
    return deepest == 0 ? 0 : (deepest - 1) * 4 + 5;
}

void SequenceNoteBox(const SequenceDiagram& model, const SequenceEvent& note, double& left, double& width) {
    width = NoteWidth(note);
    const double x1 = model.participants[size_t(note.participant1)].x;
    switch (note.notePlacement) {
    case NotePlacement::RightOf: left = x1 + 10; break;
    case NotePlacement::LeftOf: left = x1 - 10 - width; break;
    case NotePlacement::Over:
        // Over two lifelines the note widens to reach 20 past each and is centred between them.
        // Example: lifelines at 100 and 300 give width at least 240 and, at 240, left 80.
        if (note.participant2 >= 0 && note.participant2 != note.participant1) {
            const double x2 = model.participants[size_t(note.participant2)].x;
            width = std::max(width, std::fabs(x1 - x2) + 40);
            left = (x1 + x2) / 2 - width / 2;
        } else {
            left = x1 - width / 2;
        }
        break;
    }
}

void SequenceMessageEnds(const SequenceDiagram& model, const SequenceLayout& layout, const SequenceEvent& message,
                         double& start, double& end, int& direction) {
    const double x1 = model.participants[size_t(message.participant1)].x;
    const double x2 = model.participants[size_t(message.participant2)].x;
    // direction is 1 for a target to the right and -1 otherwise, a self-message included. Each end
    // is pulled toward the other by the activation offset at the message's line, so the arrow
    // meets the bar's edge.
    direction = x2 > x1 ? 1 : -1;
    start = x1 + direction * ActivationOffset(layout, message.participant1, message.lineY);
    end = x2 - direction * ActivationOffset(layout, message.participant2, message.lineY);
}

void SequenceNumberBox(const SequenceDiagram& model, const SequenceLayout& layout, const SequenceEvent& message,
                       double numberWidth, double& left, double& width) {
    double start = 0, end = 0;
    int direction = 1;
    SequenceMessageEnds(model, layout, message, start, end, direction);
    // At least 16 wide; the box's centre sits width / 2 + 4 past the start along the message.
    // Example: a number 7 wide gives width 16 and, going right, left = start + 4.
    width = std::max(16.0, std::ceil(numberWidth) + 6);
    left = start + direction * (width / 2 + 4) - width / 2;
}

bool LayOutSequenceDiagram(SequenceDiagram& model, DiagramMeasure measure, SequenceLayout& layout) {
    // Reset first, so a false return leaves the layout at its defaults.
    layout = SequenceLayout();
    if (!WithinLimits(model)) return false;
    bool actor = false;
    for (SequenceParticipant& p : model.participants) {
        Measure(measure, DiagramFont::Label, p.label, p.textWidth, p.textHeight);
        // Text plus 28, at least 80, rounded up to a whole number.
        p.boxWidth = std::ceil(std::max(p.textWidth + 28, 80.0));
        actor = actor || p.isActor;
    }
    // Any actor makes the header taller for every participant: 64 instead of 38.
    layout.header = actor ? 64 : 38;
    for (SequenceEvent& e : model.events) {
        if (e.kind == SequenceEventKind::Message || e.kind == SequenceEventKind::Note)
            Measure(measure, DiagramFont::Label, e.text, e.textWidth, e.textHeight);
        else if (e.kind == SequenceEventKind::BlockStart || e.kind == SequenceEventKind::BlockSection)
            Measure(measure, DiagramFont::Small, e.text, e.textWidth, e.textHeight);
    }
    LayOutHorizontally(model, layout);
    LayOutVertically(model, layout);
    FitBlockLabels(model, measure, layout);
    layout.height = layout.bottomRow + layout.header + 4;
    return true;
}
