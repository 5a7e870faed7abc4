// SequenceLayout.h - lays a sequence diagram out: the participants in a row, spaced so that every
// message text and note fits between the lifelines it spans, and the events from top to bottom (message
// rows, notes, block frames and sections, activation bars, message numbers), with the participant row
// repeated at the bottom. Coordinates are the drawing's content coordinates, before the picture margin.
//
// Text is measured through the graph layout's seam (DiagramMeasure), so this builds and runs without GDI+.
#pragma once

#include <cstdint>
#include <vector>

#include "diagrams/Diagram.h"
#include "diagrams/graph/GraphLayout.h"
#include "diagrams/sequence/SequenceDiagram.h"

// Diagrams beyond these are not laid out (the diagram shows its source). Both are far beyond a readable
// diagram, and they bound the layout's work: each text widens the gaps it spans, each message looks up the
// activation bars of its two participants, and each section the blocks around it.
constexpr size_t kMaxSequenceParticipants = 40;
constexpr size_t kMaxSequenceEvents = 1500;

struct SequenceActivation {
    int32_t participant = 0;
    int32_t depth = 0;  // 0 for the outermost
    double top = 0;
    double bottom = 0;
};

// Two participants whose centres must be at least need apart, for a text between them.
struct SequenceSpan {
    int32_t first = 0;
    int32_t last = 0;  // first < last
    double need = 0;
};

struct SequenceLayout {
    std::vector<SequenceActivation> activations;
    double width = 0;      // of the content
    double header = 0;     // height of the participant row: 64 with an actor, else 38
    double bottomRow = 0;  // top of the participant row repeated below
    double height = 0;     // of the content
};

// Measures and places everything, filling the size and position fields of the model. False when the
// diagram has no participant or is beyond the limits above, or a text is longer than kMaxLabelLength.
bool LayOutSequenceDiagram(SequenceDiagram& model, DiagramMeasure measure, SequenceLayout& layout);

// The colour of a message number on its disc, which has the line colour: readable whatever the page colour.
uint32_t SequenceNumberColour(const DiagramColors& colours);

// Closes the participant's innermost open activation at y; nothing when none is open.
void PopActivation(std::vector<std::vector<double>>& stacks, std::vector<SequenceActivation>& activations,
                   int32_t participant, double y);

// How far a message at height y ends beside the participant's lifeline: 0 without an activation there,
// else beside the outermost edge of the deepest bar.
double ActivationOffset(const SequenceLayout& layout, int32_t participant, double y);

// The left edge and width of a note's box (its top is the event's y, its height textHeight + 14).
void SequenceNoteBox(const SequenceDiagram& model, const SequenceEvent& note, double& left, double& width);

// Where a message between two participants starts and ends along its line, and its direction (1 to the
// right, -1 to the left).
void SequenceMessageEnds(const SequenceDiagram& model, const SequenceLayout& layout, const SequenceEvent& message,
                         double& start, double& end, int& direction);

// The left edge and width of the disc behind a message's number, centred on its line beside the start: 16
// across, and as wide as the number's digits need (numberWidth, in the 13 px font) with room around them.
void SequenceNumberBox(const SequenceDiagram& model, const SequenceLayout& layout, const SequenceEvent& message,
                       double numberWidth, double& left, double& width);
