// ThreadTime.h - the CPU time the calling thread has used, for benchmarks that report it beside wall time.
#pragma once

#include <windows.h>

#include <cstdint>

// Kernel and user time of the calling thread in milliseconds; 0 when the system cannot tell.
inline double ThreadCpuMs() {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
    auto value = [](const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return double(value(kernel) + value(user)) / 10000.0;
}
