// The 92S layout byte for byte, the byte sum, the name field and the date text.
#include "streams.hpp"
#include "ti92s.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Checks the functions behind a 92S file against bytes worked out by hand: the frame around three
// bytes of data, around none and around the most that fits, then the byte sum, the name field and
// the date text. The first two frame tests feed name_field and date_text into image_92s and look
// at the assembled file; the largest one inspects only the head and tail that frame_92s returns.
// tm_of builds the dates and stores the weekday as given, so a caller must pass the one that
// matches the date.
static std::tm tm_of(int year, int month, int mday, int wday, int hour, int min, int sec)
{
    std::tm t{};
    // std::tm counts years from 1900 and months from 0: December 1996 is stored as 96 and 11.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = mday;
    t.tm_wday = wday;
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_sec = sec;
    return t;
}

// The whole file is compared, so a byte added or moved anywhere fails the test. The checksum
// starts at the variable size and ends with the end tag: 0x06 + 0x61 + 0x62 + 0x63 + 0x2D = 0x159.
// The date and name do not enter it.
TEST(Frame92s, WorkedExampleAbc)
{
    const Bytes data = {'a', 'b', 'c'};
    // A one-digit day, minute and second show both paddings: a space before the day, zeros in the
    // time.
    const auto date = date_text(tm_of(1996, 12, 7, 6, 10, 5, 9));
    // clang-format off
    const Bytes expected = {
        0x2A, 0x2A, 0x54, 0x49, 0x39, 0x32, 0x2A, 0x2A,  // signature "**TI92**"
        0x01, 0x00,                                      // fixed
        0x6D, 0x61, 0x69, 0x6E, 0x00, 0x00, 0x00, 0x00,  // folder "main"
        0x41, 0x72, 0x63, 0x68, 0x69, 0x76, 0x65, 0x20,  // comment "Archive dated "
        0x64, 0x61, 0x74, 0x65, 0x64, 0x20,              //
        0x53, 0x61, 0x74, 0x20, 0x44, 0x65, 0x63, 0x20,  // "Sat Dec "
        0x20, 0x37, 0x20, 0x31, 0x30, 0x3A, 0x30, 0x35,  // " 7 10:05"
        0x3A, 0x30, 0x39, 0x20, 0x31, 0x39, 0x39, 0x36,  // ":09 1996"
        0x00, 0x00,                                      // end of comment
        0x01, 0x00,                                      // variable count, LE
        0x52, 0x00, 0x00, 0x00,                          // data offset 82, LE
        0x41, 0x42, 0x43, 0x00, 0x39, 0x32, 0x53, 0x00,  // name field from "ABC.92S"
        0x0C,                                            // type: string
        0x00,                                            // attribute
        0x00, 0x00,                                      // reserved
        0x60, 0x00, 0x00, 0x00,                          // file size 96, LE
        0xA5, 0x5A,                                      // data marker
        0x00, 0x00, 0x00, 0x00,                          // data block: reserved
        0x00, 0x06,                                      // variable size 6, BE
        0x61, 0x62, 0x63,                                // data "abc"
        0x00, 0x00,                                      // terminator
        0x2D,                                            // end tag
        0x59, 0x01,                                      // checksum 0x0159, LE
    };
    // clang-format on
    EXPECT_EQ(image_92s("**TI92**", data.data(), 3, name_field("ABC.92S"), date), expected);
}

TEST(Frame92s, EmptyData)
{
    // A null pointer is fine with length 0, since image_92s then skips copying the data.
    const Bytes file = image_92s("**TI92**", nullptr, 0, name_field("x"), date_text(std::tm{}));
    ASSERT_EQ(file.size(), 93u);
    EXPECT_EQ(Bytes(file.begin() + 76, file.begin() + 80), (Bytes{0x5D, 0x00, 0x00, 0x00}));
    // The variable size counts the two terminator bytes and the end tag, so it is 3 even without
    // data, and the sum is 0x03 + 0x2D = 0x30.
    EXPECT_EQ(Bytes(file.begin() + 86, file.end()), (Bytes{0x00, 0x03, 0x00, 0x00, 0x2D, 0x30, 0x00}));
}

TEST(Frame92s, LargestDataWrapsTheChecksum)
{
    // 65532 bytes: with the 3 that follow, the variable size is 0xFFFF, the most its two bytes can
    // hold.
    const Bytes data(max_92s_data, 0xFF);
    const auto frame = frame_92s("**TI92**", data.data(), max_92s_data, name_field("x"), date_text(std::tm{}));
    // 65532 + 93 = 65625 = 0x10059, so the file size needs its third byte here.
    EXPECT_EQ(Bytes(frame.head.begin() + 76, frame.head.begin() + 80), (Bytes{0x59, 0x00, 0x01, 0x00}));
    EXPECT_EQ(frame.head[86], 0xFF);
    EXPECT_EQ(frame.head[87], 0xFF);
    // 65532 * 255 + 2 * 255 + 0x2D = 16711215, which leaves 0xFE2F modulo 65536, stored low byte
    // first.
    EXPECT_EQ(Bytes(frame.tail.begin(), frame.tail.end()), (Bytes{0x00, 0x00, 0x2D, 0x2F, 0xFE}));
}

TEST(ByteSum16, AddsUnsignedBytesModulo65536)
{
    const Bytes high = {0x80, 0xFF, 0x01};
    // Bytes read as signed would give -128 - 1 + 1 = -128, or 0xFF80 in 16 bits, instead of 0x180.
    EXPECT_EQ(byte_sum16(high.data(), 3), 0x180);
    EXPECT_EQ(byte_sum16(high.data(), 0), 0);
    const Bytes many(258, 0xFF);  // 258 * 255 = 65790 = 65536 + 254
    EXPECT_EQ(byte_sum16(many.data(), 258), 254);
}

struct NameCase {
    const char* path;
    Bytes field;
};

// The name is cut to eight bytes before its last dot is cleared. So "abc.efgh.x" loses the dot at
// index 3, the last one among the bytes kept, while "a.b.c" keeps its first dot.
TEST(NameField, FromTheOutputPath)
{
    const NameCase cases[] = {
        {"hello.92s", {0x68, 0x65, 0x6C, 0x6C, 0x6F, 0x00, 0x39, 0x32}},
        {"C:\\DATA\\PROG.92S", {0x50, 0x52, 0x4F, 0x47, 0x00, 0x39, 0x32, 0x53}},
        {"C:FOO.BAR", {0x46, 0x4F, 0x4F, 0x00, 0x42, 0x41, 0x52, 0x00}},
        {"out", {0x6F, 0x75, 0x74, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"abcdefghij.92s", {0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68}},
        {"a.b.c", {0x61, 0x2E, 0x62, 0x00, 0x63, 0x00, 0x00, 0x00}},
        {"my.dir/file", {0x66, 0x69, 0x6C, 0x65, 0x00, 0x00, 0x00, 0x00}},
        {".92s", {0x00, 0x39, 0x32, 0x73, 0x00, 0x00, 0x00, 0x00}},
        {"dir/", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"abcdefgh.i", {0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68}},  // dot past the eighth byte
        {"abc.efgh.x", {0x61, 0x62, 0x63, 0x00, 0x65, 0x66, 0x67, 0x68}},  // the ninth byte is not copied
        {"abcdefg.", {0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x00}},
        {"\xC3\xA9t\xC3\xA9.92s", {0xC3, 0xA9, 0x74, 0xC3, 0xA9, 0x00, 0x39, 0x32}},  // bytes kept as they are
    };
    for (const auto& c : cases) {
        const auto field = name_field(c.path);
        EXPECT_EQ(Bytes(field.begin(), field.end()), c.field) << c.path;
    }
}

TEST(DateText, TwentyFourCharactersDayRightAligned)
{
    struct DateCase {
        std::tm time;
        const char* text;
    };
    // Second 60, a leap second, is printed as it stands and not carried into the next minute.
    const DateCase cases[] = {
        {tm_of(1996, 12, 7, 6, 10, 5, 9), "Sat Dec  7 10:05:09 1996"},
        {tm_of(2026, 1, 25, 0, 0, 0, 0), "Sun Jan 25 00:00:00 2026"},
        {tm_of(2000, 2, 29, 2, 23, 59, 60), "Tue Feb 29 23:59:60 2000"},
        {tm_of(1970, 6, 1, 1, 9, 8, 7), "Mon Jun  1 09:08:07 1970"},
    };
    for (const auto& c : cases) {
        const auto text = date_text(c.time);
        EXPECT_EQ(std::string(text.begin(), text.end()), c.text);
    }
}
