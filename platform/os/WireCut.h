#pragma once
// The run-time switch of scripts/cut-wiring.py. The script builds a copy of the sources in which
// each wiring point is wrapped in vtWired(id) and each changed file defines VT_WIRE_CUTS and
// includes this file; the ids listed in the environment variable VT_WIRE_CUTS ("3,17,40") are
// cut. With VT_WIRE_TRACE=<folder> set, each process also writes the ids it evaluates, one a line
// as each is first met (so a process that is killed keeps what it met), to
// <folder>/<program>.<pid>. No file of the program includes it, so normal builds do not change.
#ifdef VT_WIRE_CUTS
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>

#include <fcntl.h>
#include <unistd.h>

inline int vtWireTraceFile()
{
    static const int fd = [] {
        const char* dir = std::getenv("VT_WIRE_TRACE");
        if (!dir || !*dir)
            return -1;
        const std::string path = std::string(dir) + "/" + program_invocation_short_name + "." +
                                 std::to_string(long(::getpid()));
        return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }();
    return fd;
}

inline bool vtWired(int id)
{
    static const std::unordered_set<int> cut = [] {
        std::unordered_set<int> ids;
        const char* p = std::getenv("VT_WIRE_CUTS");
        while (p && *p) {
            char* end = nullptr;
            const long n = std::strtol(p, &end, 10);
            if (end == p) {
                ++p;
                continue;
            }
            ids.insert(int(n));
            p = end;
        }
        return ids;
    }();
    static std::atomic<unsigned char> met[8192];
    if (id >= 0 && id < 8192 && !met[id].exchange(1, std::memory_order_relaxed)) {
        const int fd = vtWireTraceFile();
        if (fd >= 0) {
            char line[16];
            const int n = std::snprintf(line, sizeof line, "%d\n", id);
            if (::write(fd, line, size_t(n)) < 0) {
                // Nothing to do: the trace is only a help to the script.
            }
        }
    }
    return !cut.count(id);
}
#endif
