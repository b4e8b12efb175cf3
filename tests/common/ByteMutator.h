// ByteMutator: seeded random changes to a valid input, for bounded mutation passes over decoders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

// Each Mutate() applies one to four changes of the kinds that break decoders: flipped bits, bytes set to
// boundary values, 32-bit fields set to boundary values, removed, repeated or inserted runs, and a cut
// tail. The same seed gives the same sequence on every machine (std::mt19937 is fully specified; the
// draws use only its raw output).
class ByteMutator {
public:
    explicit ByteMutator(uint32_t seed) : m_random(seed) {}

    std::string Mutate(const std::string& input) {
        std::string out = input;
        const uint32_t changes = 1 + Below(4);
        for (uint32_t i = 0; i < changes; ++i)
            MutateOnce(&out);
        return out;
    }

    // A number in [0, n) (0 for n 0).
    uint32_t Below(uint32_t n) { return n ? static_cast<uint32_t>(m_random() % n) : 0; }

private:
    void MutateOnce(std::string* s) {
        static constexpr uint8_t kBytes[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, '<', '>', '&', '/', '.'};
        static constexpr uint32_t kWords[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF, 0x10000};
        const uint32_t size = static_cast<uint32_t>(s->size());
        const uint32_t at = Below(size + 1);
        switch (Below(8)) {
        case 0:
            if (at < size) (*s)[at] = static_cast<char>((*s)[at] ^ (1u << Below(8)));
            break;
        case 1:
            if (at < size) (*s)[at] = static_cast<char>(kBytes[Below(sizeof(kBytes))]);
            break;
        case 2:
            if (at + 4 <= size) {
                const uint32_t word = kWords[Below(sizeof(kWords) / sizeof(kWords[0]))];
                for (int i = 0; i < 4; ++i)
                    (*s)[at + i] = static_cast<char>(word >> (8 * i));
            }
            break;
        case 3:
            s->erase(at, 1 + Below(16));
            break;
        case 4:
            if (at < size) s->insert(at, s->substr(at, 1 + Below(64)));
            break;
        case 5:
            s->insert(at, 1 + Below(8), static_cast<char>(m_random()));
            break;
        case 6:
            s->resize(at);
            break;
        default:
            if (at < size) (*s)[at] = static_cast<char>(m_random());
            break;
        }
    }

    std::mt19937 m_random;
};
