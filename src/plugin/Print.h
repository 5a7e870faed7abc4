// Print.h - printing what the viewer shows: the document laid out anew at the printer's resolution in the
// light palette on white, cut into pages at line boundaries inside the margins, each page with a centred
// "n / N" at its foot when page numbers are on. ViewerState::Print (Print.cpp) runs the print dialog and the
// job: a progress window over the host's window, shown while the pages are laid out and then with the page
// being printed, and a Cancel button; the thread's messages dispatched every few hundred lines of the
// layout and between pages, and an abort procedure through which Cancel and the spooler end the job. The
// pure steps are declared here.
#pragma once

#include <windows.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "layout/Layout.h"

// What print jobs did in the process, so that tests can bound a job without timing it.
struct PrintWork {
    int64_t jobsStarted = 0;  // jobs the spooler took
    int64_t pagesStarted = 0;
    int64_t jobsAborted = 0;  // ended by Cancel or a page the spooler refused
    int64_t linesLaidOut = 0;  // lines of the jobs' layouts, brought up to date at each call of their hook
    int64_t layoutSteps = 0;   // calls of the layouts' hook, which dispatch the waiting messages every 10 ms
    int64_t layoutsCancelled = 0;  // jobs ended by Cancel or a closed viewer while their pages were laid out
};
const PrintWork& PrintWorkSoFar();

// Margins used when none are set or given, in thousandths of an inch: half an inch.
constexpr int kDefaultPrintMargin = 500;
// A margin beyond three inches is taken for a mistake: all four fall back to the default.
constexpr int kMaxPrintMargin = 3000;

// The margins of one print job (left, top, right, bottom, thousandths of an inch): the viewer's own when set
// (its first value is not negative), else the host's rectangle, else the default; out of range, the default.
void ChoosePrintMargins(const int viewerMargins[4], const RECT* hostMargins, int margins[4]);

// The printable rectangle in dots relative to the printable area: the page size and offsets of the printer,
// its resolution and the margins; the whole printable area when less than an inch would remain either way.
RECT PrintableRect(const int margins[4], int dpiX, int dpiY, int width, int height, int offsetX, int offsetY);

// Pages as ranges [start, end) of layout y: each ends at the lowest line bottom that fits the page height,
// or at the page height itself when no line ends inside it (a line taller than a page is cut); an empty
// layout gives one empty page. Costs n log n in the number of lines, whatever the number of pages.
std::vector<std::pair<int, int>> CutPages(const ChunkedVector<LayoutLine>& lines, int contentHeight, int pageHeight);
