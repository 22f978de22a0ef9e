// The one generator of the tests' random inputs: seeded, so that a failing
// case comes back on every machine and every run, and small enough to read
// (the SplitMix64 sequence).
#ifndef VELL_TESTS_SEEDED_RANDOM_H
#define VELL_TESTS_SEEDED_RANDOM_H

#include <cstddef>
#include <cstdint>

class SeededRandom {
public:
  explicit SeededRandom(uint64_t seed) : state_(seed) {}

  uint32_t next() {
    state_ += 0x9e3779b97f4a7c15ull;
    uint64_t mixed = state_;
    mixed = (mixed ^ (mixed >> 30)) * 0xbf58476d1ce4e5b9ull;
    mixed = (mixed ^ (mixed >> 27)) * 0x94d049bb133111ebull;
    return static_cast<uint32_t>((mixed ^ (mixed >> 31)) >> 16);
  }
  // A number from 0 to bound - 1; bound must not be 0.
  uint32_t below(uint32_t bound) { return next() % bound; }
  uint32_t operator()(uint32_t bound) { return below(bound); }
  template <typename T, size_t N> const T &pick(const T (&items)[N]) { return items[below(N)]; }

private:
  uint64_t state_;
};

#endif
