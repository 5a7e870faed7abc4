// ListerHost - a Lister-like host for a Lister plug-in DLL (see ListerHost.h).
//
//   ListerHost <plugin> [options] <mode>
//   modes:  --open <document>       show the document in a window until it is closed (Esc or the close box)
//           --script <file | ->     run the host commands of the file (or standard input), printing results
//           --random <seed> <steps> random input over generated documents, ending with a leak check
//   options: --ini <path>           the host ini path for ListSetDefaultParams
//            --no-default-params    do not call ListSetDefaultParams
//            --size <w> <h>         client size of the window (default 900 x 700)
//            --dark                 load with the host's dark-mode flag (--open)
//            --screenshot <png>     with --open: write the client area once the document is shown
//            --exit                 with --open: leave after the screenshot instead of waiting
//            --big <MB>             with --random: size of the large Markdown document (default 10)
#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <cwchar>
#include <fstream>
#include <iostream>
#include <string>

#include "ListerHost.h"
#include "ListerHostRandom.h"

namespace {

// The exit status when the DLL lacks the viewer's exports (a test runner counts it as skipped).
constexpr int kNoViewerStatus = 77;
// Painting and the first layout are done before the screenshot is taken.
constexpr int kSettleMs = 300;

struct OleScope {
    HRESULT hr = OleInitialize(nullptr);
    ~OleScope() {
        if (SUCCEEDED(hr)) OleUninitialize();
    }
};

int Usage() {
    std::fwprintf(stderr, L"usage: ListerHost <plugin> [--ini path] [--no-default-params] [--size w h]\n"
                          L"       (--open <document> [--dark] [--screenshot out.png] [--exit]\n"
                          L"        | --script <file|-> | --random <seed> <steps> [--big MB])\n");
    return 2;
}

int RunScript(ListerHost& host, const std::wstring& path) {
    std::wifstream file;
    std::wistream* in = &std::wcin;
    if (path != L"-") {
        file.open(std::string(path.begin(), path.end()));
        if (!file) {
            std::fwprintf(stderr, L"cannot read %ls\n", path.c_str());
            return 2;
        }
        in = &file;
    }
    std::wstring line;
    while (std::getline(*in, line)) {
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        if (line == L"quit") break;
        const std::wstring result = RunHostCommand(host, line);
        std::wprintf(L"> %ls\n", line.c_str());
        if (!result.empty()) std::wprintf(L"%ls\n", result.c_str());
        std::fflush(stdout);
    }
    return 0;
}

int Open(ListerHost& host, const std::wstring& document, bool dark, const std::wstring& screenshot, bool exitAfter) {
    const std::wstring loaded = RunHostCommand(host, std::wstring(L"load ") + (dark ? L"dark " : L"") + document);
    if (loaded != L"window") {
        std::fwprintf(stderr, L"ListLoadW: %ls\n", loaded.c_str());
        return 1;
    }
    RunHostCommand(host, L"wait " + std::to_wstring(kSettleMs));
    if (!screenshot.empty()) {
        const std::wstring shot = RunHostCommand(host, L"screenshot " + screenshot);
        std::wprintf(L"screenshot %ls: %ls\n", screenshot.c_str(), shot.c_str());
        if (shot != L"ok") return 1;
    }
    if (exitAfter) return 0;
    // Lister's part: keep the window until the user closes it or the plug-in passes Escape on.
    const ListerWindow& lister = *host.windows[0];
    MSG msg;
    while (lister.window && lister.pluginWindow && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return Usage();
    HostOptions options;
    options.pluginPath = argv[1];
    std::wstring mode, document, screenshot, script;
    bool dark = false, exitAfter = false;
    RandomOptions random;
    for (int i = 2; i < argc; ++i) {
        const std::wstring arg = argv[i];
        auto next = [&]() -> std::wstring { return i + 1 < argc ? argv[++i] : L""; };
        if (arg == L"--ini") options.iniPath = next();
        else if (arg == L"--no-default-params") options.callDefaultParams = false;
        else if (arg == L"--size") {
            options.width = _wtoi(next().c_str());
            options.height = _wtoi(next().c_str());
        } else if (arg == L"--dark") dark = true;
        else if (arg == L"--screenshot") screenshot = next();
        else if (arg == L"--exit") exitAfter = true;
        else if (arg == L"--big") random.bigMegabytes = _wtoi(next().c_str());
        else if (arg == L"--open") {
            mode = arg;
            document = next();
        } else if (arg == L"--script") {
            mode = arg;
            script = next();
        } else if (arg == L"--random") {
            mode = arg;
            random.seed = std::wcstoull(next().c_str(), nullptr, 10);
            random.steps = _wtoi(next().c_str());
        } else {
            return Usage();
        }
    }
    if (mode.empty() || options.width <= 0 || options.height <= 0) return Usage();

    OleScope ole;
    ListerHost host;
    std::wstring error;
    if (!OpenHost(host, options, error)) {
        std::fwprintf(stderr, L"ListerHost: %ls\n", error.c_str());
        return error.find(L"missing export") == 0 ? kNoViewerStatus : 1;
    }
    int status = 0;
    if (mode == L"--open") status = Open(host, document, dark, screenshot, exitAfter);
    else if (mode == L"--script") status = RunScript(host, script);
    else status = RunRandomInput(host, random);
    CloseHost(host);
    return status;
}
