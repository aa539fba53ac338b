#pragma once
// The run-time switch of scripts/cut-wiring.py. The script builds a copy of the sources in which
// each wiring point is wrapped in vtWired(id) and each changed file defines VT_WIRE_CUTS and
// includes this file; the ids listed in the environment variable VT_WIRE_CUTS ("3,17,40") are
// cut. No file of the program includes it, so normal builds do not change.
#ifdef VT_WIRE_CUTS
#include <cstdlib>
#include <unordered_set>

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
    return !cut.count(id);
}
#endif
