// Web pictures through the viewer: the UI thread's time from ListLoadW until every picture of a document
// is in place, for 10, 100 and 500 distinct pictures from the local HTTPS server spread over real Markdown of
// 100 KB and 1 MB, beside the load alone (web pictures off); with the number of layouts the arrivals caused.
// Each figure is the CPU time of the UI thread and the wall time.
//   argument             the real Markdown (without one: generated paragraphs, said so)
//   KESTRANA_HTTPS_PORT  the local HTTPS server (scripts/with-https-server.sh); without it nothing is measured
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "RealMarkdown.h"
#include "ThreadTime.h"
#include "layout/Layout.h"
#include "plugin/Exports.h"
#include "plugin/Settings.h"
#include "plugin/ViewerState.h"
#include "plugin/ViewerTestSupport.h"

namespace {

// A document whose downloads have not settled this long after its load is reported as it stands.
constexpr ULONGLONG kMaxWaitMs = 300000;

using Clock = std::chrono::steady_clock;

int PicturesShown(const ViewerState& viewer) {
    int shown = 0;
    for (const Run& run : viewer.layout.runs)
        if (run.kind == RunKind::Picture && run.picture) ++shown;
    return shown;
}

// The text with `count` picture paragraphs put in at line ends spread evenly over it.
std::string WithPictures(const std::string& text, int count, const std::string& port, const std::string& stem) {
    std::string out;
    size_t from = 0;
    for (int i = 0; i < count; ++i) {
        size_t at = text.find("\n\n", text.size() * size_t(i) / size_t(count));
        at = at == std::string::npos ? text.size() : std::max(at + 2, from);
        out.append(text, from, at - from);
        out += "\n![p](https://localhost:" + port + "/picture/" + stem + std::to_string(i) + ".png)\n\n";
        from = at;
    }
    out.append(text, from, std::string::npos);
    return out;
}

struct Result {
    double cpu = 0, wall = 0;
    unsigned layouts = 0;
    int shown = 0;
    int failed = 0;  // web pictures that the layout was handed as failed
};

Result Measure(const std::string& doc, bool web) {
    ResetSettings();
    WritePrivateProfileStringW(kSettingsSection, L"WebImages", web ? L"1" : L"0", SettingsPath().c_str());
    static int files = 0;
    TempFile file((L"kestrana-bench-web-" + std::to_wstring(++files) + L".md").c_str(), doc);
    ParentWindow parent(900, 700);
    Result r;
    const auto wall = Clock::now();
    const double cpu = ThreadCpuMs();
    HWND main = LoadViewer(parent.hwnd, file.path, 0);
    ViewerState* viewer = main ? FindViewerState(main) : nullptr;
    if (!viewer) {
        std::printf("(the viewer did not open)\n");
        return r;
    }
    const unsigned loaded = viewer->relayouts;
    const ULONGLONG deadline = GetTickCount64() + kMaxWaitMs;
    // Done once no download runs or waits and no arrival waits for its layout. Pictures put where the text
    // holds code show as text and are never asked for.
    auto settled = [&] {
        std::lock_guard<std::mutex> lock(viewer->images.shared->mutex);
        return viewer->images.shared->pending.empty() && !viewer->picturesArrived && !viewer->pictureTimerSet;
    };
    // Twice in a row, so that an arrival posted just as its download ended is not missed.
    for (int quiet = 0; web && quiet < 2 && GetTickCount64() < deadline;) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        Pump();
        quiet = settled() ? quiet + 1 : 0;
    }
    r.cpu = ThreadCpuMs() - cpu;
    r.wall = std::chrono::duration<double, std::milli>(Clock::now() - wall).count();
    r.layouts = viewer->relayouts - loaded;
    r.shown = PicturesShown(*viewer);
    for (const auto& entry : viewer->images.pictures)
        if (!entry.second && entry.first.compare(0, 8, L"https://") == 0) ++r.failed;
    CloseViewer(main);
    Pump();
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const char* port = std::getenv("KESTRANA_HTTPS_PORT");
    if (!port) {
        std::printf("web pictures: no local HTTPS server (run through scripts/with-https-server.sh)\n");
        return 0;
    }
    std::string text = argc > 1 ? real_markdown::ReadAll(argv[1]) : std::string();
    if (text.empty()) {
        std::printf("(no real Markdown given: generated paragraphs)\n");
        for (int i = 0; text.size() < (1u << 20) + 1024; ++i)
            text += "Paragraph " + std::to_string(i) +
                    " of generated text, long enough to wrap once or twice "
                    "in the window of the benchmark, with a few words more.\n\n";
    }
    // The text's own web addresses are taken off the network: only the local server is asked.
    for (size_t at = text.find("https://"); at != std::string::npos; at = text.find("https://", at + 8))
        text.replace(at, 5, "hxxps");
    std::printf("%-8s %-9s %12s %12s %8s %9s %7s\n", "size", "pictures", "ui cpu ms", "wall ms", "layouts", "shown",
                "failed");
    int run = 0;
    for (size_t kb : {size_t(100), size_t(1024)}) {
        const std::string base = real_markdown::Cut(text, kb * 1024);
        const Result off = Measure(base, false);
        std::printf("%-8s %-9s %12.0f %12.0f %8s %8s\n", (std::to_string(kb) + " KB").c_str(), "off", off.cpu, off.wall,
                    "-", "-");
        for (int pictures : {10, 100, 500}) {
            // Distinct addresses on every run: nothing comes from an earlier run's results.
            const std::string stem = "bench-" + std::to_string(++run) + "-";
            const Result r = Measure(WithPictures(base, pictures, port, stem), true);
            std::printf("%-8s %-9d %12.0f %12.0f %8u %5d/%-3d %7d\n", (std::to_string(kb) + " KB").c_str(), pictures,
                        r.cpu, r.wall, r.layouts, r.shown, pictures, r.failed);
        }
    }
    ResetSettings();
    return 0;
}
