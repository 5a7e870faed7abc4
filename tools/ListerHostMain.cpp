// ListerHost - a Lister-like host for a Lister plug-in DLL (see ListerHost.h).
//
//   ListerHost <plugin> [options] <mode>
//   modes:  --open <document>       show the document in a window until it is closed (Esc or the close box)
//           --script <file | ->     run the host commands of the file (or standard input), printing results
//                                   (the lines are read as UTF-8; everything the host prints is UTF-8)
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
#include <fcntl.h>
#include <io.h>
#include <string>

#include "ListerHost.h"
#include "ListerHostRandom.h"
#include "document/TextFile.h"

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

// A console shows the UTF-8 the host writes: its output code page is UTF-8 while the host runs (without a
// console there is no code page, 0, and nothing to switch).
struct Utf8Console {
    UINT previous = GetConsoleOutputCP();
    bool switched = previous != 0 && previous != CP_UTF8 && SetConsoleOutputCP(CP_UTF8);
    ~Utf8Console() {
        if (switched) SetConsoleOutputCP(previous);
    }
};

int Usage() {
    WriteUtf8(stderr,
              L"usage: ListerHost <plugin> [--ini path] [--no-default-params] [--size w h]\n"
              L"       (--open <document> [--dark] [--screenshot out.png] [--exit]\n"
              L"        | --script <file|-> | --random <seed> <steps> [--big MB])\n");
    return 2;
}

// One line of the input without its line feed; false at the end of the input.
bool ReadLineBytes(FILE* in, std::string& line) {
    line.clear();
    int c = 0;
    while ((c = std::fgetc(in)) != EOF && c != '\n') line += char(c);
    return c != EOF || !line.empty();
}

// The script's lines are UTF-8 (a byte-order mark before the first is skipped).
int RunScript(ListerHost& host, const std::wstring& path) {
    FILE* in = stdin;
    if (path == L"-") {
        _setmode(_fileno(stdin), _O_BINARY);
    } else if (!(in = _wfopen(path.c_str(), L"rb"))) {
        WriteUtf8(stderr, L"cannot read " + path + L"\n");
        return 2;
    }
    std::string bytes;
    for (bool first = true; ReadLineBytes(in, bytes); first = false) {
        if (first && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
        std::wstring line = Utf8ToWide(bytes);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        if (line == L"quit") break;
        const std::wstring result = RunHostCommand(host, line);
        WriteUtf8(stdout, L"> " + line + L"\n" + (result.empty() ? L"" : result + L"\n"));
        std::fflush(stdout);
    }
    if (in != stdin) std::fclose(in);
    return 0;
}

int Open(ListerHost& host, const std::wstring& document, bool dark, const std::wstring& screenshot, bool exitAfter) {
    const std::wstring loaded = RunHostCommand(host, std::wstring(L"load ") + (dark ? L"dark " : L"") + document);
    if (loaded != L"window") {
        WriteUtf8(stderr, L"ListLoadW: " + loaded + L"\n");
        return 1;
    }
    RunHostCommand(host, L"wait " + std::to_wstring(kSettleMs));
    if (!screenshot.empty()) {
        const std::wstring shot = RunHostCommand(host, L"screenshot " + screenshot);
        WriteUtf8(stdout, L"screenshot " + screenshot + L": " + shot + L"\n");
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
    Utf8Console console;
    ListerHost host;
    std::wstring error;
    if (!OpenHost(host, options, error)) {
        WriteUtf8(stderr, L"ListerHost: " + error + L"\n");
        return error.find(L"missing export") == 0 ? kNoViewerStatus : 1;
    }
    int status = 0;
    if (mode == L"--open") status = Open(host, document, dark, screenshot, exitAfter);
    else if (mode == L"--script") status = RunScript(host, script);
    else status = RunRandomInput(host, random);
    CloseHost(host);
    return status;
}
