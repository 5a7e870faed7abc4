// Module.cpp - the plug-in's module entry and the Lister exports.
#include <windows.h>

#include <cstring>

namespace {

HINSTANCE g_module = nullptr;

// The 15 extensions Lister hands to this plug-in.
constexpr char kDetectString[] =
    "EXT=\"MD\" | EXT=\"MARKDOWN\" | EXT=\"MDOWN\" | EXT=\"MKD\" | EXT=\"MKDN\" | EXT=\"MDWN\" | "
    "EXT=\"MDTXT\" | EXT=\"MDTEXT\" | EXT=\"RMD\" | EXT=\"QMD\" | EXT=\"MDX\" | EXT=\"LIVEMD\" | "
    "EXT=\"IPYNB\" | EXT=\"GMI\" | EXT=\"GEMINI\"";

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        UnregisterClassW(L"KestranaMain", g_module);
        UnregisterClassW(L"KestranaDoc", g_module);
        UnregisterClassW(L"KestranaAbout", g_module);
    }
    return TRUE;
}

void WINAPI ListGetDetectString(char* detectString, int maxLength) {
    if (!detectString || maxLength <= 0) return;
    size_t count = std::strlen(kDetectString);
    if (count > static_cast<size_t>(maxLength - 1)) count = static_cast<size_t>(maxLength - 1);
    std::memcpy(detectString, kDetectString, count);
    detectString[count] = '\0';
}

}  // extern "C"
