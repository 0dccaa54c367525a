// The long-word lines by AVX2, eight numbers at once: a record's eight words become eight
// 16-byte blocks of ten digits and a comma, and the lines are written from the last block back
// to the first, so that each block's store puts its leading zeros where the block before it then
// goes. Compiled with -mavx2; called only where the machine has AVX2.
#include "dc_text_simd.hpp"

#include <immintrin.h>

#include <cstring>

#include "dc_text.hpp"

namespace {

// GCC turns a multiply by a constant into shifts and adds, which here costs more than the
// multiply: the constant is hidden from it.
__m256i opaque(__m256i x)
{
    __asm__("" : "+x"(x));
    return x;
}

// Each 16-bit lane's value y, below 100, as its two digits: tens t in the low byte, ones in the
// high one; t + 256 (y - 10 t) is 256 y - 2559 t.
__m256i two_digits(__m256i y, __m256i k6554, __m256i k2559)
{
    const __m256i tens = _mm256_mulhi_epu16(y, k6554);
    return _mm256_sub_epi16(_mm256_slli_epi16(y, 8), _mm256_mullo_epi16(tens, k2559));
}

// Eight numbers' blocks, block k holding number k in its low half and k + 4 in its high one (AVX2 works in two halves
// of four 32-bit lanes): five zero bytes, the ten digits with leading zeros, a comma. A number v is a v / 10^8 (up to
// 42), c and d, each below 10^4: v / 10^4 by the 64-bit products of the even and the odd lanes, the rest in 16-bit
// lanes.
struct Blocks {
    __m256i b0, b1, b2, b3;
};

Blocks number_blocks(__m256i v)
{
    const __m256i k10000 = _mm256_set1_epi32(10000), k6554 = _mm256_set1_epi16(6554);
    const __m256i k2559 = opaque(_mm256_set1_epi16(2559)), k100 = opaque(_mm256_set1_epi16(100));
    const __m256i reciprocal = _mm256_set1_epi32(static_cast<int>(0xD1B71759u));  // 2^45 / 10^4, rounded up
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(v, reciprocal), 45);
    const __m256i odd = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(v, 32), reciprocal), 45);
    const __m256i high = _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));  // v / 10^4, up to 429,496
    const __m256i d = _mm256_sub_epi32(v, _mm256_mullo_epi32(high, k10000));
    // high / 10^4 as (high / 16) * 26844 / 2^24, exact below 429,497; then c, and c beside d.
    const __m256i a = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_srli_epi32(high, 4), _mm256_set1_epi32(26844)), 8);
    const __m256i c = _mm256_sub_epi32(high, _mm256_madd_epi16(a, k10000));
    const __m256i groups = _mm256_or_si256(c, _mm256_slli_epi32(d, 16));
    // Each group of four as two pairs: x / 100 is x * 5243 / 2^19 below 10^4.
    const __m256i upper = _mm256_srli_epi16(_mm256_mulhi_epu16(groups, _mm256_set1_epi16(5243)), 3);
    const __m256i lower = _mm256_sub_epi16(groups, _mm256_mullo_epi16(upper, k100));
    const __m256i ascii = _mm256_set1_epi8('0');
    const __m256i up = two_digits(upper, k6554, k2559), low = two_digits(lower, k6554, k2559);
    // 64-bit lane k: the eight digits of c and d of number 2j + k (j = 0) or 2j + k - 2 (j = 1).
    const __m256i eights01 = _mm256_or_si256(_mm256_unpacklo_epi16(up, low), ascii);
    const __m256i eights23 = _mm256_or_si256(_mm256_unpackhi_epi16(up, low), ascii);
    const __m256i tops = _mm256_or_si256(two_digits(a, k6554, k2559), ascii);
    // A block is bytes 0-7: five zeros, a's two digits, the first of the eight; bytes 8-15: the
    // other seven and the comma.
    const __m256i none = _mm256_setzero_si256();
    const __m256i comma = _mm256_set1_epi64x(static_cast<long long>(0x2Cull << 56));
    const __m256i front01 =
        _mm256_or_si256(_mm256_slli_epi64(eights01, 56), _mm256_slli_epi64(_mm256_unpacklo_epi32(none, tops), 8));
    const __m256i back01 = _mm256_or_si256(_mm256_srli_epi64(eights01, 8), comma);
    const __m256i front23 =
        _mm256_or_si256(_mm256_slli_epi64(eights23, 56), _mm256_slli_epi64(_mm256_unpackhi_epi32(none, tops), 8));
    const __m256i back23 = _mm256_or_si256(_mm256_srli_epi64(eights23, 8), comma);
    return {_mm256_unpacklo_epi64(front01, back01), _mm256_unpackhi_epi64(front01, back01),
            _mm256_unpacklo_epi64(front23, back23), _mm256_unpackhi_epi64(front23, back23)};
}

// Stores a block so that its comma is the byte before end; returns where its first digit that
// leads (or its last digit) now is. mask has a bit for each byte of the block that is a digit
// other than 0, and for the last digit and the comma (bits 14 and 15; above them, anything).
char* put_block_before(char* end, __m128i block, unsigned mask)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(end - 16), block);
    return end - 16 + static_cast<unsigned>(__builtin_ctz(mask));
}

// The line of one record that is not all zeros, ending at end; returns where it begins. Up to
// 16 bytes before that are scratch.
char* line_before(__m256i record, char* end)
{
    const __m256i swap = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,  //
                                          3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    // Greater than these bytes: a digit other than 0, or the last digit, or the comma.
    const __m256i below = _mm256_setr_epi8(0, 0, 0, 0, 0, '0', '0', '0', '0', '0', '0', '0', '0', '0', 0, 0,  //
                                           0, 0, 0, 0, 0, '0', '0', '0', '0', '0', '0', '0', '0', '0', 0, 0);
    const Blocks block = number_blocks(_mm256_shuffle_epi8(record, swap));
    const auto mask = [below](__m256i b) {
        return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(b, below)));
    };
    const unsigned m0 = mask(block.b0), m1 = mask(block.b1), m2 = mask(block.b2), m3 = mask(block.b3);
    // The last number's comma falls where CR LF then goes.
    char* at = put_block_before(end - 1, _mm256_extracti128_si256(block.b3, 1), m3 >> 16);
    std::memcpy(end - 2, "\r\n", 2);
    at = put_block_before(at, _mm256_extracti128_si256(block.b2, 1), m2 >> 16);
    at = put_block_before(at, _mm256_extracti128_si256(block.b1, 1), m1 >> 16);
    at = put_block_before(at, _mm256_extracti128_si256(block.b0, 1), m0 >> 16);
    at = put_block_before(at, _mm256_castsi256_si128(block.b3), m3);
    at = put_block_before(at, _mm256_castsi256_si128(block.b2), m2);
    at = put_block_before(at, _mm256_castsi256_si128(block.b1), m1);
    at = put_block_before(at, _mm256_castsi256_si128(block.b0), m0);
    std::memcpy(at - 8, "\r\n dc.l ", 8);  // the first two bytes are scratch
    return at - 6;
}

// The lines of records from data, ending at end; returns where they begin. Up to 16 bytes
// before that are scratch.
char* lines_before(const unsigned char* data, std::size_t records, char* end)
{
    // Scratch, then the line: 32 bytes for one copy.
    struct Padded {
        char text[32];
    };
    static constexpr Padded zero_line = [] {
        Padded padded{};
        for (std::size_t k = 0; k < zero_long_line_length; k++)
            padded.text[32 - zero_long_line_length + k] = zero_long_line[k];
        return padded;
    }();
    for (std::size_t r = records; r-- > 0;) {
        const __m256i record = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + r * long_line_bytes));
        if (_mm256_testz_si256(record, record)) {
            std::memcpy(end - 32, zero_line.text, 32);
            end -= zero_long_line_length;
        } else {
            end = line_before(record, end);
        }
    }
    return end;
}

}  // namespace

std::size_t long_word_lines_avx2(const unsigned char* data, std::size_t records, char* out)
{
    // Written backwards a few records at a time, in a scratch area that stays in the cache.
    constexpr std::size_t batch = 32;
    alignas(32) char scratch[32 + batch * max_long_line];
    char* const end = scratch + sizeof scratch;
    char* at = out;
    for (std::size_t done = 0; done < records; done += batch) {
        const std::size_t count = records - done < batch ? records - done : batch;
        const char* const begin = lines_before(data + done * long_line_bytes, count, end);
        std::memcpy(at, begin, static_cast<std::size_t>(end - begin));
        at += end - begin;
    }
    return static_cast<std::size_t>(at - out);
}
