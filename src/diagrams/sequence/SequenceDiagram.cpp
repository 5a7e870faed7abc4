/*
 * Turns the lines after the header into a SequenceDiagram. ParseSequenceDiagram tests each line
 * against the statement keywords in a fixed order and hands participant, note and message lines to
 * the readers here, falling back to reading a message. Every name passes through
 * FindOrAddParticipant, so a participant is created on first mention and found again through the
 * map. Open blocks are kept on a stack of event indices, and each BlockEnd records in participant1
 * the index of the BlockStart it closes; a box pushes a marker instead, so its end adds no event.
 */
#include "diagrams/sequence/SequenceDiagram.h"

#include <algorithm>

#include "diagrams/DiagramText.h"
#include "document/Document.h"

namespace {

// One arrow spelling and the message style it gives; dashed is 0 or 1 and is copied into the event
// unchanged.
struct SequenceArrow {
    const wchar_t* text;
    int32_t dashed;
    MessageHead head;
    bool bidirectional;
};
// Tried in this order at each position: a longer arrow comes before the arrows it begins with.
constexpr SequenceArrow kSequenceArrows[] = {
    {L"<<-->>", 1, MessageHead::Arrow, true}, {L"<<->>", 0, MessageHead::Arrow, true},
    {L"-->>", 1, MessageHead::Arrow, false},  {L"->>", 0, MessageHead::Arrow, false},
    {L"--x", 1, MessageHead::Cross, false},   {L"-x", 0, MessageHead::Cross, false},
    {L"--)", 1, MessageHead::Open, false},    {L"-)", 0, MessageHead::Open, false},
    {L"-->", 1, MessageHead::None, false},    {L"->", 0, MessageHead::None, false},
};

// The first of these that starts the line is taken; for rect the rest of the line is read as a
// colour, not a label.
const wchar_t* const kSequenceBlockKeywords[] = {L"loop", L"alt", L"opt", L"par", L"critical", L"break", L"rect"};

// Statements of the language that draw nothing here.
const wchar_t* const kIgnoredKeywords[] = {L"destroy", L"title", L"link", L"links", L"properties", L"details"};

// Marks a "box" on the block stack: its "end" closes it without an event.
constexpr int32_t kBoxMarker = -1;

// Exact, case-sensitive prefix test, so callers pass lowered text and lowercase prefixes; a text
// shorter than the prefix never matches.
bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
    return text.compare(0, std::wstring(prefix).size(), prefix) == 0;
}

// True when text occurs in s at pos; running off the end of s counts as a mismatch rather than
// reading past it.
bool At(const std::wstring& s, size_t pos, const wchar_t* text) {
    for (size_t i = 0; text[i]; ++i)
        if (pos + i >= s.size() || s[pos + i] != text[i]) return false;
    return true;
}

// Example: "A as Alice" gives name A and label Alice; "B@{...} as Bob" cuts the name at the at
// sign to B, while an at sign after " as " stays in the alias. A participant met again keeps its
// index: an alias replaces its label, and isActor is only ever set, never cleared.
void ReadParticipant(SequenceDiagram& model, const std::wstring& rest, bool actor) {
    const size_t as = ToLowerCopy(rest).find(L" as ");
    std::wstring name = as == std::wstring::npos ? rest : TrimWhitespace(rest.substr(0, as));
    const std::wstring alias = as == std::wstring::npos ? std::wstring() : CleanLabelText(rest.substr(as + 4));
    // Options after an at sign (‘A@{ "type": "database" }’) are not read.
    const size_t at = rest.find(L'@');
    if (at != std::wstring::npos && (as == std::wstring::npos || at < as))
        name = TrimWhitespace(name.substr(0, std::min(at, name.size())));
    const int32_t index = FindOrAddParticipant(model, name);
    SequenceParticipant& participant = model.participants[size_t(index)];
    if (!alias.empty()) participant.label = alias;
    if (actor) participant.isActor = true;
}

// Skips the four letters of note, matches the placement word at the start of the lowered rest and
// takes the names between it and the first colon. Example: "note over A,B: hi" gives Over, A as
// participant1, B as participant2 and text hi. Without a colon or a known placement the line is
// dropped.
void ReadNote(SequenceDiagram& model, const std::wstring& line) {
    const std::wstring rest = TrimWhitespace(line.substr(4));
    const size_t colon = rest.find(L':');
    if (colon == std::wstring::npos) return;
    const std::wstring lower = ToLowerCopy(rest);
    SequenceEvent event;
    event.kind = SequenceEventKind::Note;
    size_t word = 0;
    if (StartsWith(lower, L"right of")) {
        event.notePlacement = NotePlacement::RightOf;
        word = 8;
    } else if (StartsWith(lower, L"left of")) {
        event.notePlacement = NotePlacement::LeftOf;
        word = 7;
    } else if (StartsWith(lower, L"over")) {
        event.notePlacement = NotePlacement::Over;
        word = 4;
    } else {
        return;
    }
    event.text = CleanLabelText(rest.substr(colon + 1));
    const std::wstring names = rest.substr(word, colon - word);
    const size_t comma = names.find(L',');
    event.participant1 = FindOrAddParticipant(model, names.substr(0, comma));
    if (comma != std::wstring::npos) event.participant2 = FindOrAddParticipant(model, names.substr(comma + 1));
    model.events.push_back(std::move(event));
}

// Scans left to right and at each position tries every arrow in table order, so the leftmost arrow
// wins and, at one position, the longest. Example: in "A-->>B: hi" the scan matches "-->>" at 1
// before "->>" could match at 2.
void ReadMessage(SequenceDiagram& model, const std::wstring& line) {
    size_t pos = 0;
    const SequenceArrow* arrow = nullptr;
    for (; pos < line.size() && !arrow; ++pos)
        for (const SequenceArrow& candidate : kSequenceArrows)
            if (At(line, pos, candidate.text)) {
                arrow = &candidate;
                break;
            }
    if (!arrow) return;
    // The outer loop's ++pos runs once more after the match before its condition sees arrow, so
    // pos is brought back to the arrow's first character.
    --pos;
    SequenceEvent event;
    event.dashed = arrow->dashed;
    event.head = arrow->head;
    event.bidirectional = arrow->bidirectional;
    const std::wstring source = TrimWhitespace(line.substr(0, pos));
    std::wstring rest = line.substr(pos + std::wstring(arrow->text).size());
    // Only one marker is read: + activates the target, - deactivates the source.
    if (!rest.empty() && rest[0] == L'+') {
        event.activateTarget = true;
        rest.erase(0, 1);
    } else if (!rest.empty() && rest[0] == L'-') {
        event.deactivateSource = true;
        rest.erase(0, 1);
    }
    // Without a colon the whole rest is the target and the text stays empty.
    const size_t colon = rest.find(L':');
    const std::wstring target = TrimWhitespace(rest.substr(0, colon));
    if (colon != std::wstring::npos) event.text = CleanLabelText(rest.substr(colon + 1));
    // A message missing either end is dropped before any participant is added.
    if (source.empty() || target.empty()) return;
    event.participant1 = FindOrAddParticipant(model, source);
    event.participant2 = FindOrAddParticipant(model, target);
    model.events.push_back(std::move(event));
}

}  // namespace

void InitSequenceEvent(SequenceEvent& event) { event = SequenceEvent(); }

// Names are trimmed and then compared exactly; the new index is the vector's size before the push,
// and the label starts as the name.
int32_t FindOrAddParticipant(SequenceDiagram& model, const std::wstring& name) {
    const std::wstring trimmed = TrimWhitespace(name);
    auto found = model.participantIndex.find(trimmed);
    if (found != model.participantIndex.end()) return found->second;
    SequenceParticipant participant;
    participant.name = trimmed;
    participant.label = trimmed;
    const int32_t index = int32_t(model.participants.size());
    model.participants.push_back(std::move(participant));
    model.participantIndex.emplace(trimmed, index);
    return index;
}

bool ParseRgbColor(const std::wstring& text, uint32_t& colour) {
    const size_t open = text.find(L'(');
    // Without a parenthesis the text goes to ParseColor as it is.
    if (open == std::wstring::npos) return ParseColor(text, colour);
    uint32_t channels[3] = {0, 0, 0};
    size_t pos = open + 1;
    // Reads three digit runs, skipping whatever separates them, so the alpha of rgba is never
    // read; fewer than three numbers fail. Example: rgb(10, 20, 300) gives 10, 20 and 44.
    for (int c = 0; c < 3; ++c) {
        while (pos < text.size() && !(text[pos] >= L'0' && text[pos] <= L'9')) ++pos;
        if (pos >= text.size()) return false;
        // Only the low 8 bits are kept, so the digits are summed modulo 256 and never overflow.
        for (; pos < text.size() && text[pos] >= L'0' && text[pos] <= L'9'; ++pos)
            channels[c] = (channels[c] * 10 + uint32_t(text[pos] - L'0')) & 0xFF;
    }
    // Red in the low byte, then green, then blue: rgb(255, 0, 0) gives 0x0000FF.
    colour = channels[0] | (channels[1] << 8) | (channels[2] << 16);
    return true;
}

bool ParseSequenceDiagram(SequenceDiagram& model, const std::vector<std::wstring>& lines) {
    std::vector<int32_t> blocks;  // open BlockStart events and box markers, innermost last
    // Starts at 1 to skip the header. The checks below run in order and the first match wins, so
    // participant and actor lines are taken before any block keyword is tried.
    for (size_t n = 1; n < lines.size(); ++n) {
        std::wstring line = lines[n];
        std::wstring lower = ToLowerCopy(line);
        // create is stripped so that the statement after it is read as usual.
        if (StartsWithKeyword(lower, L"create")) {
            line = TrimWhitespace(line.substr(6));
            lower = ToLowerCopy(line);
        }
        bool ignored = SkipAccessibilityStatement(lines, n);
        for (const wchar_t* keyword : kIgnoredKeywords) ignored = ignored || StartsWithKeyword(lower, keyword);
        if (ignored) continue;
        if (StartsWithKeyword(lower, L"participant")) {
            ReadParticipant(model, TrimWhitespace(line.substr(11)), false);
            continue;
        }
        if (StartsWithKeyword(lower, L"actor")) {
            ReadParticipant(model, TrimWhitespace(line.substr(5)), true);
            continue;
        }
        if (StartsWithKeyword(lower, L"autonumber")) {
            SequenceEvent event;
            event.kind = SequenceEventKind::Autonumber;
            // Numbering is switched off only when off appears anywhere in the lowered line.
            event.participant1 = lower.find(L"off") == std::wstring::npos ? 1 : 0;
            model.events.push_back(std::move(event));
            continue;
        }
        if (StartsWithKeyword(lower, L"box")) {
            blocks.push_back(kBoxMarker);
            continue;
        }
        const wchar_t* block = nullptr;
        for (const wchar_t* keyword : kSequenceBlockKeywords)
            if (!block && StartsWithKeyword(lower, keyword)) block = keyword;
        if (block) {
            SequenceEvent event;
            event.kind = SequenceEventKind::BlockStart;
            event.keyword = block;
            const std::wstring rest = TrimWhitespace(line.substr(event.keyword.size()));
            if (event.keyword == L"rect")
                event.hasColor = ParseRgbColor(rest, event.color);
            else
                event.text = CleanLabelText(rest);
            // The events' size before the push is the index of this BlockStart.
            blocks.push_back(int32_t(model.events.size()));
            model.events.push_back(std::move(event));
            continue;
        }
        // Sections are not checked against the open block; the label is everything after the first
        // blank or tab.
        if (StartsWithKeyword(lower, L"else") || StartsWithKeyword(lower, L"and") ||
            StartsWithKeyword(lower, L"option")) {
            SequenceEvent event;
            event.kind = SequenceEventKind::BlockSection;
            const size_t blank = line.find_first_of(L" \t");
            if (blank != std::wstring::npos) event.text = CleanLabelText(line.substr(blank + 1));
            model.events.push_back(std::move(event));
            continue;
        }
        // Only a line that is exactly end once lowered closes a block, and an end with no open
        // block is ignored. Blocks still open after the last line get no BlockEnd.
        if (lower == L"end") {
            if (blocks.empty()) continue;
            const int32_t start = blocks.back();
            blocks.pop_back();
            if (start == kBoxMarker) continue;
            SequenceEvent event;
            event.kind = SequenceEventKind::BlockEnd;
            event.participant1 = start;
            model.events.push_back(std::move(event));
            continue;
        }
        if (StartsWithKeyword(lower, L"activate") || StartsWithKeyword(lower, L"deactivate")) {
            // The first letter tells activate from deactivate, and 8 or 10 skips that keyword.
            const bool activate = lower[0] == L'a';
            SequenceEvent event;
            event.kind = activate ? SequenceEventKind::Activate : SequenceEventKind::Deactivate;
            event.participant1 = FindOrAddParticipant(model, line.substr(activate ? 8 : 10));
            model.events.push_back(std::move(event));
            continue;
        }
        if (StartsWithKeyword(lower, L"note")) {
            ReadNote(model, line);
            continue;
        }
        // Anything else is tried as a message; a line with no arrow is dropped.
        ReadMessage(model, line);
    }
    // Success needs only one participant; the events may be empty.
    return !model.participants.empty();
}
