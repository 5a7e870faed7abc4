// ListerHostRandom.h - the host's random input mode: seeded keys, clicks, drags, wheel turns, resizes down
// to 1 x 1, commands, searches, file changes, and clicks aimed at links and tool buttons over a handful of
// hostile documents, ending with a leak check: the same steps run twice from the same settings, and the
// second run must end with the counts of the first. The plug-in's shell calls go to the recorder and its
// modal windows are answered No (or closed), so no click starts a program or stops the run. Every step is
// printed as the host command it runs with the events it caused, so a failure replays exactly with the
// same seed (or as a script).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ListerHost.h"

struct RandomOptions {
    uint64_t seed = 1;
    int steps = 200;
    int bigMegabytes = 10;  // size of the large Markdown document
};

// Writes the documents into a fresh folder of the temporary folder, runs the steps and removes the
// folder again. Returns 0 when the viewer came through without leaking GDI objects or windows.
int RunRandomInput(ListerHost& host, const RandomOptions& options);

// A Markdown document of about `bytes` bytes that uses every common block and inline kind, the same for
// the same size.
std::string MakeLargeMarkdown(size_t bytes);

// The documents of the random mode, written into folder (ending in a separator): a small document of every
// kind, a large Markdown file, an empty file, binary garbage and deeply nested ones. Returns their paths.
std::vector<std::wstring> WriteRandomDocuments(const std::wstring& folder, uint64_t seed, int bigMegabytes);
