// GdiCount.h - counts the GDI objects this process holds, for leak tests.
//
// GetGuiResources is a stub under wine (it always returns 0), so the count is taken from the table of GDI
// handles that the system publishes in the process environment block: entries in use that are not stock
// objects. Warm up with one full cycle before the first count: the system keeps some objects it makes on
// first use.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

inline int CountGdiObjects() {
    // The PEB is read straight from the thread block (gs:0x60 on x64, fs:0x30 on x86); the header's
    // NtCurrentTeb trips a false array-bounds warning in this compiler.
    const uint8_t* peb = nullptr;
#ifdef _WIN64
    asm("movq %%gs:0x60, %0" : "=r"(peb));
    constexpr size_t kTableOffset = 0xF8;
#else
    asm("movl %%fs:0x30, %0" : "=r"(peb));
    constexpr size_t kTableOffset = 0x94;
#endif
    constexpr int kEntries = 0x10000;  // the table's fixed size
    // Entries hold 64-bit fields in both processor kinds, so their layout is the same.
    constexpr size_t kEntrySize = 24;
    constexpr size_t kStockByte = 12;  // bit 7: stock object
    constexpr size_t kInUseByte = 14;  // non-zero: entry in use
    auto* table = *reinterpret_cast<const uint8_t* const*>(peb + kTableOffset);
    if (!table) return GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    int count = 0;
    for (int i = 0; i < kEntries; ++i) {
        const uint8_t* entry = table + size_t(i) * kEntrySize;
        if (entry[kInUseByte] != 0 && (entry[kStockByte] & 0x80) == 0) ++count;
    }
    return count;
}
