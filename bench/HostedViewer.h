// HostedViewer.h - what the benchmarks that drive the viewer through the Lister-like host share: a copy of
// the plug-in in a folder of its own, so that its settings file lands there and not beside the build's; a
// synchronous paint; and a stopwatch of the working thread's CPU time beside the wall time.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ListerHost.h"
#include "ThreadTime.h"

// CPU time of this thread and wall time since it was made.
struct Stopwatch {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double cpu = ThreadCpuMs();
    double WallMs() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count();
    }
    double CpuMs() const { return ThreadCpuMs() - cpu; }
};

inline std::wstring TempPath(const wchar_t* name) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + name;
}

// Paints the window and its children now.
inline void Paint(HWND window) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// Copies the plug-in (KESTRANA_PLUGIN, else the one this build made) into the folder, which it makes, opens
// the copy (its path in plugin) in the host and makes the host's first Lister window; false, said so, when
// any of it fails.
inline bool OpenHostedViewer(ListerHost& host, const std::wstring& folder, std::wstring& plugin) {
    const char* pluginText = std::getenv("KESTRANA_PLUGIN");
    const std::string source = pluginText && *pluginText ? pluginText : KESTRANA_PLUGIN_FILE;
    CreateDirectoryW(folder.c_str(), nullptr);
    plugin = folder + (sizeof(void*) == 8 ? L"Kestrana.wlx64" : L"Kestrana.wlx");
    if (!CopyFileW(HostPath(std::wstring(source.begin(), source.end())).c_str(), plugin.c_str(), FALSE)) {
        std::printf("cannot copy the plug-in %s to %ls (error %lu)\n", source.c_str(), plugin.c_str(), GetLastError());
        return false;
    }
    HostOptions options;
    options.pluginPath = plugin;
    std::wstring error;
    if (!OpenHost(host, options, error)) {
        std::printf("cannot open the plug-in: %ls\n", error.c_str());
        return false;
    }
    RunHostCommand(host, L"files");  // makes the Lister window
    return true;
}

// ListLoadW of the file in the Lister window, the plug-in's window sized to its client area and painted;
// false, said so, when no window came.
inline bool LoadAndPaint(ListerHost& host, ListerWindow& lister, const std::wstring& path) {
    lister.pluginWindow = host.load(lister.window, path.c_str(), 0);
    if (!lister.pluginWindow) {
        std::printf("ListLoadW gave no window\n");
        return false;
    }
    RECT client;
    GetClientRect(lister.window, &client);
    MoveWindow(lister.pluginWindow, 0, 0, client.right, client.bottom, TRUE);
    Paint(lister.pluginWindow);
    return true;
}
