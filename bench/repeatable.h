// The generators' random numbers: xorshift64*, fast and the same on every machine, so the same
// arguments always give the same bytes. Each generator is one program and keeps its own state.
#ifndef ZV_BENCH_REPEATABLE_H
#define ZV_BENCH_REPEATABLE_H

#include <cstdint>

namespace {

uint64_t gState = 0x9E3779B97F4A7C15ull;

// Uniform in [0, 1).
double uniform() {
    gState ^= gState >> 12;
    gState ^= gState << 25;
    gState ^= gState >> 27;
    return static_cast<double>((gState * 2685821657736338717ull) >> 11) / 9007199254740992.0;
}

}  // namespace

#endif
