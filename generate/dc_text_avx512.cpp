// The long-word lines by AVX-512 (with CD, VBMI and VBMI2), two records at once: their sixteen
// words become 16-byte blocks of ten digits and a comma, four to a register, and one compress
// keeps of each block as many digits as its word has, so that each half line is one store.
// Compiled with AVX-512; called only where the machine has it.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "dc_text.hpp"
#include "dc_text_simd.hpp"

// GCC 12's AVX-512 intrinsics pass an operand that they leave undefined on purpose, and warn of it
// where they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

struct Table {
    alignas(64) unsigned char byte[64];
};

// Where the words go: word w of the two records to 32-bit lane 4 (w % 4) + w / 4, its bytes
// turned to the processor's order. Lane p is lane p % 4 of 128-bit part p / 4, and the parts are
// worked on alike: so the blocks of words k to k + 3 end up side by side. (The map is a
// transpose: the same formula takes a lane back to its word.)
constexpr int lane_of(int word)
{
    return 4 * (word % 4) + word / 4;
}

constexpr Table word_lanes()
{
    Table t{};
    for (int p = 0; p < 16; p++)
        for (int k = 0; k < 4; k++)
            t.byte[4 * p + k] = static_cast<unsigned char>(4 * lane_of(p) + 3 - k);
    return t;
}

// The blocks of words first to first + 3 (first: 0, 4, 8 or 12), from the eight digits of c and
// d (bytes 0-63: 128-bit part w % 4, 64-bit half w % 8 / 4, for word w of its record) and from
// a's two digits, a '0' and a comma (bytes 64-127: the word's lane). Bytes 0-4 of a
// block are never kept: any byte does.
constexpr Table block_bytes(int first)
{
    Table t{};
    for (int n = 0; n < 4; n++) {
        const int word = first + n, in_record = word % 8;
        const int eights = 16 * (in_record % 4) + 8 * (in_record / 4);
        const int tops = 64 + 4 * lane_of(word);
        for (int k = 0; k < 16; k++) {
            const int from = k < 5 ? tops + 2 : k < 7 ? tops + k - 5 : k < 15 ? eights + k - 7 : tops + 3;
            t.byte[16 * n + k] = static_cast<unsigned char>(from);
        }
    }
    return t;
}

// For the blocks of words first to first + 3, each byte of a block: the digit count of its word
// (the low byte of that word's lane).
constexpr Table count_bytes(int first)
{
    Table t{};
    for (int n = 0; n < 4; n++)
        for (int k = 0; k < 16; k++)
            t.byte[16 * n + k] = static_cast<unsigned char>(4 * lane_of(first + n));
    return t;
}

// The digits of 0 to 127 (from 100 on, anything), tens and ones, in ASCII: two tables of 64 each.
constexpr Table digit_table(int half, bool tens)
{
    Table t{};
    for (int k = 0; k < 64; k++) {
        const int value = (64 * half + k) % 100;
        t.byte[k] = static_cast<unsigned char>('0' + (tens ? value / 10 : value % 10));
    }
    return t;
}

constexpr Table tens_digit[2] = {digit_table(0, true), digit_table(1, true)};
constexpr Table ones_digit[2] = {digit_table(0, false), digit_table(1, false)};
constexpr Table lanes = word_lanes();
constexpr Table blocks[4] = {block_bytes(0), block_bytes(4), block_bytes(8), block_bytes(12)};
constexpr Table counts[4] = {count_bytes(0), count_bytes(4), count_bytes(8), count_bytes(12)};

__m512i table(const Table& t)
{
    return _mm512_load_si512(t.byte);
}

// Hides a value from GCC: it then neither turns a multiply by a constant into shifts and adds,
// which here cost more, nor makes the constant again where it is used.
__m512i opaque(__m512i x)
{
    __asm__("" : "+v"(x));
    return x;
}

// The constants of the arithmetic, made once for a run of records: left to itself, GCC makes
// each again for every pair.
struct Constants {
    __m512i one, reciprocal, k10000, k26844, k5243, k100, k6554, k2559, tops_fill;
};

Constants constants()
{
    return {opaque(_mm512_set1_epi32(1)),
            opaque(_mm512_set1_epi32(static_cast<int>(0xD1B71759u))),  // 2^45 / 10^4, rounded up
            opaque(_mm512_set1_epi32(10000)),
            opaque(_mm512_set1_epi32(26844)),
            opaque(_mm512_set1_epi16(5243)),
            opaque(_mm512_set1_epi16(100)),
            opaque(_mm512_set1_epi16(6554)),
            opaque(_mm512_set1_epi16(2559)),
            opaque(_mm512_set1_epi32(0x2C303030))};  // '0', '0' after a's two digits, and a comma
}

// Each 16-bit lane's value y, below 100, as its two digits: tens t in the low byte, ones in the
// high one; t + 256 (y - 10 t) is 256 y - 2559 t.
__m512i two_digits(__m512i y, const Constants& k)
{
    return _mm512_sub_epi16(_mm512_slli_epi16(y, 8), _mm512_mullo_epi16(_mm512_mulhi_epu16(y, k.k6554), k.k2559));
}

// Each word's digit count, 1 to 10 (0 has one): a word of b bits has n = floor(b log10 2) + 1
// digits, or one fewer where it is below 10^(n - 1). Both by the count of leading zero bits.
__m512i digit_counts(__m512i v, const Constants& k)
{
    struct ByLeadingZeros {
        alignas(64) std::uint32_t digits[32], power[32];
    };
    static constexpr ByLeadingZeros by = [] {
        ByLeadingZeros t{};
        for (int zeros = 0; zeros < 32; zeros++) {
            const int n = ((32 - zeros) * 1233 >> 12) + 1;  // 1233 / 4096 is log10 2 closely enough
            t.digits[zeros] = static_cast<std::uint32_t>(n);
            t.power[zeros] = 1;
            for (int place = 1; place < n; place++)
                t.power[zeros] *= 10;
        }
        return t;
    }();
    const __m512i w = _mm512_or_si512(v, k.one);
    const __m512i zeros = _mm512_lzcnt_epi32(w);
    const __m512i digits =
        _mm512_permutex2var_epi32(_mm512_load_si512(by.digits), zeros, _mm512_load_si512(by.digits + 16));
    const __m512i power =
        _mm512_permutex2var_epi32(_mm512_load_si512(by.power), zeros, _mm512_load_si512(by.power + 16));
    return _mm512_mask_sub_epi32(digits, _mm512_cmplt_epu32_mask(w, power), digits, k.one);
}

// Writes the kept bytes of four blocks at `at`, and up to 64 bytes of scratch after them: in
// each, its last `count` digits and its comma. Returns the end of them.
char* put_kept(char* at, __m512i four_blocks, __m512i digit_counts, const Table& count_of_byte)
{
    // Byte k of a block is kept when its word has at least 15 - k digits.
    static constexpr Table fewest = [] {
        Table t{};
        for (int k = 0; k < 64; k++)
            t.byte[k] = static_cast<unsigned char>(15 - k % 16);
        return t;
    }();
    const __m512i count = _mm512_permutexvar_epi8(table(count_of_byte), digit_counts);
    const __mmask64 keep = _mm512_cmpge_epu8_mask(count, table(fewest));
    _mm512_storeu_si512(at, _mm512_maskz_compress_epi8(keep, four_blocks));
    return at + _mm_popcnt_u64(_cvtmask64_u64(keep));
}

// True when the 192 bytes after the 64 at `at` are all zeros.
bool next_six_zero(const unsigned char* at)
{
    const __m512i any = _mm512_or_si512(_mm512_or_si512(_mm512_loadu_si512(at + 64), _mm512_loadu_si512(at + 128)),
                                        _mm512_loadu_si512(at + 192));
    return _mm512_test_epi64_mask(any, any) == 0;
}

// A record's line at `at`: its words' blocks from their eight digits and their tops, by the
// tables of halves first and first + 1.
char* put_line(char* at, __m512i eights, __m512i tops, __m512i count, int first)
{
    std::memcpy(at, " dc.l   ", 8);  // the last two bytes are scratch
    at = put_kept(at + 6, _mm512_permutex2var_epi8(eights, table(blocks[first]), tops), count, counts[first]);
    at = put_kept(at, _mm512_permutex2var_epi8(eights, table(blocks[first + 1]), tops), count, counts[first + 1]);
    std::memcpy(at - 1, "\r\n", 2);  // in place of the last comma
    return at + 1;
}

// The lines of two records (or of one, the other all zeros, when !both) at `at`.
char* two_lines(__m512i words, bool both, char* at, const Constants& k)
{
    const __m512i v = _mm512_permutexvar_epi8(table(lanes), words);
    // A word v is a = v / 10^8 (up to 42), c and d below 10^4: v / 10^4 from the 64-bit products
    // of the even and the odd lanes, the rest in 16-bit lanes.
    const __m512i even = _mm512_srli_epi64(_mm512_mul_epu32(v, k.reciprocal), 45);
    const __m512i odd = _mm512_srli_epi64(_mm512_mul_epu32(_mm512_srli_epi64(v, 32), k.reciprocal), 45);
    const __m512i high = _mm512_or_si512(even, _mm512_slli_epi64(odd, 32));  // up to 429,496
    const __m512i d = _mm512_sub_epi32(v, _mm512_mullo_epi32(high, k.k10000));
    // high / 10^4 as (high / 16) * 26844 / 2^24, exact below 429,497; then c, and c beside d.
    const __m512i a = _mm512_srli_epi16(_mm512_mulhi_epu16(_mm512_srli_epi32(high, 4), k.k26844), 8);
    const __m512i c = _mm512_sub_epi32(high, _mm512_madd_epi16(a, k.k10000));
    const __m512i groups = _mm512_or_si512(c, _mm512_slli_epi32(d, 16));
    // Each group of four as two pairs: x / 100 is x * 5243 / 2^19 below 10^4.
    const __m512i upper = _mm512_srli_epi16(_mm512_mulhi_epu16(groups, k.k5243), 3);
    const __m512i lower = _mm512_sub_epi16(groups, _mm512_mullo_epi16(upper, k.k100));
    // The pairs as bytes, each group's upper one first, then each pair's two digits from tables.
    const __m512i pairs = _mm512_or_si512(upper, _mm512_slli_epi16(lower, 8));
    const __m512i tens = _mm512_permutex2var_epi8(table(tens_digit[0]), pairs, table(tens_digit[1]));
    const __m512i ones = _mm512_permutex2var_epi8(table(ones_digit[0]), pairs, table(ones_digit[1]));
    const __m512i tops = _mm512_or_si512(two_digits(a, k), k.tops_fill);
    const __m512i count = digit_counts(v, k);
    at = put_line(at, _mm512_unpacklo_epi8(tens, ones), tops, count, 0);
    return both ? put_line(at, _mm512_unpackhi_epi8(tens, ones), tops, count, 2) : at;
}

}  // namespace

std::size_t long_word_lines_avx512(const unsigned char* data, std::size_t records, char* out)
{
    // Sprites, maps and padding are full of zero records, often in long runs: eight lines at once.
    constexpr std::size_t zero_line = zero_long_line_length, run = 8;
    struct ZeroLines {
        char text[run * zero_line];
    };
    static constexpr ZeroLines zero_lines = [] {
        ZeroLines lines{};
        for (std::size_t k = 0; k < sizeof lines.text; k++)
            lines.text[k] = zero_long_line[k % zero_line];
        return lines;
    }();
    const Constants k = constants();
    char* at = out;
    for (std::size_t r = 0; r < records;) {
        const bool both = records - r >= 2;
        const unsigned char* const pair = data + r * long_line_bytes;
        const __m512i words = _mm512_maskz_loadu_epi8(both ? ~__mmask64{0} : 0xFFFFFFFFu, pair);
        if (_mm512_test_epi64_mask(words, words) != 0) {
            at = two_lines(words, both, at, k);
            r += 2;
        } else if (records - r >= run && next_six_zero(pair)) {
            std::memcpy(at, zero_lines.text, run * zero_line);
            at += run * zero_line;
            r += run;
        } else {
            std::memcpy(at, zero_lines.text, 2 * zero_line);
            at += both ? 2 * zero_line : zero_line;
            r += 2;
        }
    }
    return static_cast<std::size_t>(at - out);
}
