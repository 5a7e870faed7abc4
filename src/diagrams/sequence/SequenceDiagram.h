// SequenceDiagram.h - reads a sequence diagram in the Mermaid diagram language ("sequenceDiagram" header)
// into its model: the participants (boxes or actors, with their labels) in the order they are first met,
// and the events in source order: messages with their arrows, notes, activations, blocks (loop, alt, opt,
// par, critical, break, rect) with their sections and ends, and numbering switches.
//
// Lines that match no statement are dropped; nothing is an error.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum class SequenceEventKind : int32_t {
    Message = 0,
    Note = 1,
    BlockStart = 2,
    BlockSection = 3,
    BlockEnd = 4,
    Activate = 5,
    Deactivate = 6,
    Autonumber = 7,
};

enum class NotePlacement : int32_t { LeftOf = 0, RightOf = 1, Over = 2 };

enum class MessageHead : int32_t { None = 0, Arrow = 1, Open = 2, Cross = 3 };

struct SequenceParticipant {
    std::wstring name;   // as used in statements, compared exactly
    std::wstring label;  // as shown; the name until an alias sets it
    bool isActor = false;
    // Set by the layout.
    double boxWidth = 0;
    double textWidth = 0;
    double textHeight = 0;
    double x = 0;  // centre of the lifeline
};

struct SequenceEvent {
    SequenceEventKind kind = SequenceEventKind::Message;
    // The source of a message; the participant of a note or (de)activation; the switch of an Autonumber
    // event (1 on, 0 off); the BlockStart event that a BlockEnd closes.
    int32_t participant1 = -1;
    int32_t participant2 = -1;  // the target of a message; the second participant of a note over two
    std::wstring text;          // message or note text, block or section label
    std::wstring keyword;       // of a BlockStart
    int32_t dashed = 0;
    MessageHead head = MessageHead::Arrow;
    bool bidirectional = false;
    bool activateTarget = false;    // "+" right after the arrow
    bool deactivateSource = false;  // "-" right after the arrow
    NotePlacement notePlacement = NotePlacement::Over;
    // Set by the layout.
    double textWidth = 0;
    double textHeight = 0;
    double y = 0;        // top of the event's row
    double lineY = 0;    // a message's line
    double endY = 0;     // bottom of a block; bottom of a self-message's loop
    int32_t number = 0;  // the message number while numbering is on
    int32_t depth = 0;   // blocks open around a BlockStart
    bool hasColor = false;
    uint32_t color = 0;  // of a "rect" block, COLORREF
};

struct SequenceDiagram {
    std::vector<SequenceParticipant> participants;
    std::vector<SequenceEvent> events;
    std::map<std::wstring, int32_t> participantIndex;  // name to index, so that look-ups stay logarithmic
};

// Reads the lines after the header; true when at least one participant exists.
bool ParseSequenceDiagram(SequenceDiagram& model, const std::vector<std::wstring>& lines);

// The participant of that name (trimmed), appended on first use.
int32_t FindOrAddParticipant(SequenceDiagram& model, const std::wstring& name);

// The colour of a "rect" block: rgb(r, g, b) or rgba(...) with each number's low 8 bits, or a colour
// that ParseColor accepts.
bool ParseRgbColor(const std::wstring& text, uint32_t& colour);

void InitSequenceEvent(SequenceEvent& event);
