// The random values of generated rows. A row draws from a stream seeded by
// its own key (table, ids), so any row can be made alone, in any order.
#pragma once

#include <cstdint>

namespace pdn {

inline std::uint64_t Mix(std::uint64_t z)
{
    z += 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The key of a stream from its number and up to three ids.
inline std::uint64_t StreamKey(std::uint64_t stream, std::uint64_t a, std::uint64_t b = 0, std::uint64_t c = 0)
{
    return Mix(Mix(Mix(stream) ^ a) ^ b) ^ c;
}

class RowRandom {
public:
    explicit RowRandom(std::uint64_t key) : m_nState(Mix(key)) {}

    std::uint64_t Next()
    {
        m_nState += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = m_nState;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // lo..hi inclusive.
    long long Range(long long lo, long long hi)
    {
        const unsigned __int128 span = static_cast<unsigned __int128>(hi - lo) + 1;
        return lo + static_cast<long long>((static_cast<unsigned __int128>(Next()) * span) >> 64);
    }

    // min..max letters and digits, zero-terminated.
    void AlphaNum(int nMin, int nMax, char* out)
    {
        static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        const int n = static_cast<int>(Range(nMin, nMax));
        std::uint64_t bits = 0;
        int left = 0;
        for (int i = 0; i < n;) {
            if (left == 0) {
                bits = Next();
                left = 10;
            }
            const unsigned v = static_cast<unsigned>(bits & 63);
            bits >>= 6;
            --left;
            if (v < 62)
                out[i++] = kChars[v];
        }
        out[n] = '\0';
    }

    void Digits(int n, char* out)
    {
        for (int i = 0; i < n; ++i)
            out[i] = static_cast<char>('0' + Range(0, 9));
        out[n] = '\0';
    }

    void Letters(int n, char* out)
    {
        for (int i = 0; i < n; ++i)
            out[i] = static_cast<char>('A' + Range(0, 25));
        out[n] = '\0';
    }

private:
    std::uint64_t m_nState;
};

}  // namespace pdn
