// The directive text: the worked example, the decimal conversion at every digit count, bytes;
// each by every way of writing digits that the machine has, and each the same as the portable.
#include "dc_text.hpp"
#include "kit_test.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

// An exact-size buffer, so that the sanitizer build catches a write beyond the slack.
std::string text_of(const Bytes& data, DigitWay way)
{
    std::vector<char> text(dc_text_bound(data.size()) + dc_text_slack);
    return std::string(text.data(), dc_text_by(way, data.data(), data.size(), text.data()));
}

Bytes big_endian_words(const std::vector<std::uint32_t>& words)
{
    Bytes bytes;
    for (const std::uint32_t w : words)
        bytes.insert(bytes.end(), {static_cast<unsigned char>(w >> 24), static_cast<unsigned char>(w >> 16),
                                   static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(w)});
    return bytes;
}

const char* way_name(DigitWay way)
{
    return way == DigitWay::avx512 ? "AVX512" : way == DigitWay::avx2 ? "AVX2" : "Portable";
}

}  // namespace

void PrintTo(DigitWay way, std::ostream* out)
{
    *out << way_name(way);
}

namespace {

class DcText : public testing::TestWithParam<DigitWay> {
protected:
    void SetUp() override
    {
        if (!machine_has(GetParam()))
            GTEST_SKIP() << "this build or machine has no " << way_name(GetParam()) << " way";
    }
    std::string text_of(const Bytes& data) const { return ::text_of(data, GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Ways, DcText, testing::Values(DigitWay::portable, DigitWay::avx2, DigitWay::avx512),
                         [](const testing::TestParamInfo<DigitWay>& way) { return way_name(way.param); });

TEST_P(DcText, WorkedExampleOfThirtyFiveBytes)
{
    Bytes data(35);
    for (unsigned i = 0; i < 35; i++)
        data[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(text_of(data), " dc.l 66051,67438087,134810123,202182159,269554195,336926231,404298267,471670303\r\n"
                             " dc.b 32\r\n"
                             " dc.b 33\r\n"
                             " dc.b 34\r\n");
}

TEST_P(DcText, LongWordsAtEveryDigitCount)
{
    const std::vector<std::vector<std::uint32_t>> records = {
        {0, 1, 9, 10, 99, 100, 999, 1000},
        {9999, 10000, 99999, 100000, 999999, 1000000, 9999999, 10000000},
        {99999999, 100000000, 999999999, 1000000000, 2147483647, 2147483648u, 4294967294u, 4294967295u},
    };
    std::string all;
    Bytes all_bytes;
    for (const auto& words : records) {
        std::string expected = " dc.l ";
        for (std::size_t i = 0; i < words.size(); i++)
            expected += std::to_string(words[i]) + (i + 1 < words.size() ? "," : "\r\n");
        EXPECT_EQ(text_of(big_endian_words(words)), expected);
        all += expected;
        const Bytes bytes = big_endian_words(words);
        all_bytes.insert(all_bytes.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(text_of(all_bytes), all);  // the records one after another, as a run has them
}

TEST_P(DcText, ByteLinesForEveryValue)
{
    Bytes data(31);
    for (unsigned first : {0u, 31u, 62u, 93u, 124u, 155u, 186u, 217u, 225u}) {
        std::string expected;
        for (unsigned i = 0; i < 31; i++) {
            data[i] = static_cast<unsigned char>(first + i);
            expected += " dc.b " + std::to_string(data[i]) + "\r\n";
        }
        EXPECT_EQ(text_of(data), expected);
    }
}

TEST_P(DcText, ZeroRecordsAndTheirNeighbours)
{
    Bytes last_byte_set(32, 0);
    last_byte_set[31] = 1;
    Bytes first_byte_set(32, 0);
    first_byte_set[0] = 0x80;
    Bytes zero_then_set(64, 0);
    zero_then_set[63] = 7;
    const std::string zero_line = " dc.l 0,0,0,0,0,0,0,0\r\n";
    const struct {
        Bytes data;
        std::string text;
    } cases[] = {
        {Bytes(32, 0), zero_line},
        {last_byte_set, " dc.l 0,0,0,0,0,0,0,1\r\n"},
        {first_byte_set, " dc.l 2147483648,0,0,0,0,0,0,0\r\n"},
        {Bytes(33, 0), zero_line + " dc.b 0\r\n"},
        {Bytes(96, 0), zero_line + zero_line + zero_line},
        {zero_then_set, zero_line + " dc.l 0,0,0,0,0,0,0,7\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text_of(c.data), c.text);
}

TEST_P(DcText, BoundHoldsTheLongestLines)
{
    const Bytes high(32 * 3 + 31, 0xFF);
    const std::string text = text_of(high);
    EXPECT_EQ(text.size(), dc_text_bound(high.size()));
    EXPECT_EQ(text_of({}), "");
}

// Words of every digit count and zero records, alone and in runs of every length to 19, at every
// length to eleven records and more, from an odd address: the text as the portable way writes it.
TEST_P(DcText, SameTextAsThePortableWay)
{
    std::mt19937 random(27);
    std::uint32_t tens[11] = {1};
    for (int k = 1; k <= 10; k++)
        tens[k] = k < 10 ? tens[k - 1] * 10 : 0;
    std::vector<std::uint32_t> words;
    std::size_t digit_counts[11] = {};
    for (std::size_t record = 0; record < 4096; record++) {
        // Chunk c of 64 records begins with a run of c % 20 zero records, c % 3 records in.
        const std::size_t chunk = record / 64, in_chunk = record % 64;
        const bool in_run = in_chunk >= chunk % 3 && in_chunk < chunk % 3 + chunk % 20;
        const bool zero = in_run || random() % 4 == 0;
        for (int w = 0; w < 8; w++) {
            // A digit count of 1 to 10 (0: the word 0), then a value of that many digits.
            const unsigned digits = zero ? 0 : random() % 11;
            const std::uint32_t low = digits <= 1 ? 0 : tens[digits - 1];
            const std::uint32_t span = digits == 0 ? 1 : digits == 10 ? 0 - low : tens[digits] - low;
            words.push_back(digits == 0 ? 0 : low + static_cast<std::uint32_t>(random() % span));
            digit_counts[digits]++;
        }
    }
    const Bytes bytes = big_endian_words(words);
    Bytes shifted(bytes.size() + 1);
    std::copy(bytes.begin(), bytes.end(), shifted.begin() + 1);
    std::size_t compared = 0;
    // From the first record, and from the longest run of zero records (chunk 19, one record in).
    for (const std::size_t first : {std::size_t{0}, std::size_t{64 * 19 + 1}}) {
        for (std::size_t n = 0; n <= 32 * 11 + 31; n++) {
            const auto begin = shifted.begin() + static_cast<std::ptrdiff_t>(1 + 32 * first);
            const Bytes data(begin, begin + static_cast<std::ptrdiff_t>(n));
            ASSERT_EQ(text_of(data), ::text_of(data, DigitWay::portable)) << n << " bytes from record " << first;
            compared++;
        }
    }
    std::vector<char> text(dc_text_bound(bytes.size()) + dc_text_slack), portable(text.size());
    const std::size_t length = dc_text_by(GetParam(), shifted.data() + 1, bytes.size(), text.data());
    ASSERT_EQ(length, dc_text_by(DigitWay::portable, bytes.data(), bytes.size(), portable.data()));
    EXPECT_EQ(std::string(text.data(), length), std::string(portable.data(), length));
    EXPECT_EQ(compared, 2 * 384u);
    for (int digits = 0; digits <= 10; digits++)
        EXPECT_GT(digit_counts[digits], 0u) << digits;  // every digit count was in the data
}

std::string c_text_of(const Bytes& data)
{
    std::vector<char> text(c_text_bound(data.size()) + dc_text_slack);
    return std::string(text.data(), c_text(data.data(), data.size(), text.data()));
}

TEST(CText, SixteenBytesALineEachWithItsComma)
{
    Bytes data(17);
    for (unsigned i = 0; i < 17; i++)
        data[i] = static_cast<unsigned char>(i * 15);
    EXPECT_EQ(c_text_of(data), "  0,15,30,45,60,75,90,105,120,135,150,165,180,195,210,225,\r\n  240,\r\n");
    EXPECT_EQ(c_text_of({}), "");
    std::string all_255 = "  ";
    for (int i = 0; i < 16; i++)
        all_255 += "255,";
    EXPECT_EQ(c_text_of(Bytes(16, 255)), all_255 + "\r\n");  // the longest line, in an exact-size buffer
    EXPECT_EQ(c_text_of({9, 10, 99, 100}), "  9,10,99,100,\r\n");
}

TEST(DataNames, TakenFromTheFileNameAndChecked)
{
    struct Case {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {"in.bin", "in_bin"},
        {"dir/3d-model.v1.bin", "_3d_model_v1_bin"},
        {"C:\\data\\tiles.til", "tiles_til"},
        {"level map", "level_map"},
        {"\xC3\xA9t\xC3\xA9", "__t__"},  // each byte of a UTF-8 letter
        {"_x9", "_x9"},
        {"9lives", "_9lives"},
        {"0", "_0"},
        {"z@A`a[Z{9~", "z_A_a_Z_9_"},  // the characters on each side of the letters and digits
        {"a:b;", "a_b_"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(data_name_of(c.path), c.name) << c.path;
        EXPECT_TRUE(is_data_name(data_name_of(c.path))) << c.path;
    }
    EXPECT_EQ(data_name_of(std::string(70, 'a').c_str()), std::string(63, 'a'));
    for (const char* good : {"a", "z", "A", "Z", "_", "Z_9", "_0", "a09"})
        EXPECT_TRUE(is_data_name(good)) << good;
    for (const char* bad : {"", "9", "0a", "a-b", "a b", "a.b", "\xC3\xA9", "a@", "a[", "a`", "a{", "a/", "a:"})
        EXPECT_FALSE(is_data_name(bad)) << bad;
    EXPECT_TRUE(is_data_name(std::string(63, 'x')));
    EXPECT_FALSE(is_data_name(std::string(64, 'x')));
}

// A name that C, C++, the C library or the assembler already gives a meaning takes a suffix when
// it comes from a file; the nearest names that are free are kept as they are.
TEST(DataNames, NamesAlreadyTakenAreMadeSafe)
{
    struct Case {
        const char* name;
        const char* safe;
    };
    const Case cases[] = {
        {"int", "int_data"},
        {"_Bool", "_Bool_data"},
        {"typeof", "typeof_data"},
        {"xor_eq", "xor_eq_data"},
        {"stdin", "stdin_data"},
        {"random", "random_data"},
        {"abort", "abort_data"},
        {"yn", "yn_data"},
        {"d0", "d0_data"},
        {"D7", "D7_data"},
        {"a0", "a0_data"},
        {"zpc", "zpc_data"},
        {"Sp", "Sp_data"},
        {"d8", "d8"},
        {"Int", "Int"},
        {"stdin_", "stdin_"},
        {"mains", "mains"},
        {"aa", "aa"},
        {"zz", "zz"},
        {"_", "_"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(safe_data_name(c.name), c.safe) << c.name;
}

TEST(DataNames, TheLinesAroundTheData)
{
    EXPECT_EQ(labelled_head("face", "art/face.bin", 105, false), "* 105 bytes of art/face.bin\r\n .even\r\nface:\r\n");
    EXPECT_EQ(labelled_head("b", "one", 1, true), "* 1 byte of one\r\n .globl b\r\n .globl b_size\r\n .even\r\nb:\r\n");
    EXPECT_EQ(labelled_head("p", "/dev/stdin", -1, false), "* /dev/stdin\r\n .even\r\np:\r\n");
    EXPECT_EQ(labelled_head("p", "a\nb\rc", 0, false), "* 0 bytes of a?b?c\r\n .even\r\np:\r\n");
    char tail[max_tail];
    EXPECT_EQ(std::string(tail, labelled_tail("face", 105, tail)), "face_end:\r\nface_size = 105\r\n");
    const std::string even = "#if defined(__GNUC__)\r\n__attribute__((aligned(2)))\r\n#endif\r\n";
    EXPECT_EQ(c_head("x"), even + "const unsigned char x[] = {\r\n");
    EXPECT_EQ(c_head("x", 3, 96), even + "const unsigned char x[3][96] = {\r\n");
    EXPECT_EQ(std::string(tail, c_tail("x", 3, tail)), "};\r\nconst unsigned long x_size = 3;\r\n");
    EXPECT_EQ(std::string(tail, c_tail("x", 0, tail)), "  0\r\n};\r\nconst unsigned long x_size = 0;\r\n");
    const std::string longest(63, 'n');
    EXPECT_EQ(std::string(tail, labelled_tail(longest, 18446744073709551615ull, tail)),
              longest + "_end:\r\n" + longest + "_size = 18446744073709551615\r\n");
}

}  // namespace

namespace {

// Two records of 3 bytes: each behind its own label, or in braces of its own, and the counts.
TEST(DataNames, RecordsEachUnderItsLabel)
{
    const unsigned char data[] = {1, 2, 3, 250, 0, 9};
    EXPECT_EQ(records_text(data, 6, 3, "f", false),
              "f_0:\r\n dc.b 1\r\n dc.b 2\r\n dc.b 3\r\nf_1:\r\n dc.b 250\r\n dc.b 0\r\n dc.b 9\r\n");
    EXPECT_EQ(records_text(data, 6, 3, "f", true), "  {\r\n  1,2,3,\r\n  },\r\n  {\r\n  250,0,9,\r\n  },\r\n");
    EXPECT_EQ(records_tail("f", 2, 3, false), "f_records = 2\r\nf_record_size = 3\r\n");
    EXPECT_EQ(records_tail("f", 2, 3, true),
              "const unsigned long f_records = 2;\r\nconst unsigned long f_record_size = 3;\r\n");
}

}  // namespace
