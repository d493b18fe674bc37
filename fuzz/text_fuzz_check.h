// The text harnesses' property check: a broken property ends the run as a crash libFuzzer reports.
#pragma once

#include <cstdio>
#include <cstdlib>

#define TEXT_FUZZ_CHECK(condition)                                                             \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)
