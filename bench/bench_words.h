// Made-up words for the rule benchmarks: syllables of pop-up vocabulary, so
// that rule texts share prefixes as real rule lists do.
#pragma once

#include <random>
#include <string>

namespace popsweep::bench {

inline std::string Word(std::mt19937& random) {
    static const char* syllables[] = {"ka", "si", "no", "pre", "mi", "um", "bo", "nus", "fre",
                                      "win", "ner", "cash", "deal", "shop", "to", "day"};
    std::string word;
    const int count = std::uniform_int_distribution<int>(2, 4)(random);
    for (int i = 0; i < count; ++i) word += syllables[random() % 16];
    return word;
}

}  // namespace popsweep::bench
