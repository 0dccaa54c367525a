// Loading image files into the input buffer, where the view puts the two planes, and the image
// file read into planes of its own and written back.
#include "grayscale.hpp"
#include "kit_test.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace {

unsigned char* no_buffer()
{
    return nullptr;
}

TEST(LoadGrayscaleImage, Outcomes)
{
    TempDir dir;
    std::filesystem::create_directory(dir.path / "folder");
    EXPECT_EQ(load_grayscale_image((dir / "missing").c_str(), plain_input_buffer).outcome, LoadOutcome::cannot_open);
    EXPECT_EQ(load_grayscale_image((dir / "folder").c_str(), plain_input_buffer).outcome, LoadOutcome::cannot_read);
    write_file(dir / "image", "0123456789");
    const LoadedInput none = load_grayscale_image((dir / "image").c_str(), no_buffer);
    EXPECT_EQ(none.outcome, LoadOutcome::no_memory);
    EXPECT_FALSE(none.buffer);

    const LoadedInput empty_file = [&] {
        write_file(dir / "empty", Bytes{});
        return load_grayscale_image((dir / "empty").c_str(), plain_input_buffer);
    }();
    EXPECT_EQ(empty_file.outcome, LoadOutcome::loaded);
    EXPECT_EQ(empty_file.length, 0u);
}

TEST(LoadGrayscaleImage, ReadsTheFirst64KiB)
{
    TempDir dir;
    const Bytes contents = random_bytes(70000, 7);
    write_file(dir / "long", contents);
    const LoadedInput input = load_grayscale_image((dir / "long").c_str(), plain_input_buffer);
    ASSERT_EQ(input.outcome, LoadOutcome::loaded);
    ASSERT_EQ(input.length, input_buffer_size);
    EXPECT_EQ(std::memcmp(input.buffer.get(), contents.data(), input_buffer_size), 0);
}

TEST(GrayscaleView, PlanesFollowTheHeader)
{
    // Plane 1 from byte 9, plane 2 right after it: offsets worked out by hand.
    struct Case {
        unsigned width, height;
        std::size_t plane2;  // its offset in the file
    };
    const Case cases[] = {{0, 0, 9},       {0, 200, 9},       {200, 0, 9},      {3, 2, 15},
                          {30, 128, 3849}, {255, 128, 32649}, {201, 163, 32772}};
    for (const auto& c : cases) {
        const Bytes file = grayscale_file(c.width, c.height, {}, {});
        const GrayscaleImage image = grayscale_view(file.data());
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.plane1 - file.data(), 9);
        EXPECT_EQ(static_cast<std::size_t>(image.plane2 - file.data()), c.plane2) << c.width << " x " << c.height;
    }
    EXPECT_TRUE(fits_input_buffer(201, 163));  // plane 2 ends at offset 65,534
    EXPECT_TRUE(fits_input_buffer(255, 128));
    EXPECT_FALSE(fits_input_buffer(255, 129));
    EXPECT_FALSE(fits_input_buffer(255, 255));
    EXPECT_EQ(grayscale_file_size(30, 128), 7689u);
}

TEST(GrayscaleFault, InTheOrderTheChecksAreMade)
{
    struct Case {
        Bytes file;
        ImageFault fault;
    };
    const Bytes three_by_two = grayscale_file(3, 2, Bytes(6, 1), Bytes(6, 2));
    const Case cases[] = {
        {{}, ImageFault::no_header},
        {Bytes(three_by_two.begin(), three_by_two.begin() + 7), ImageFault::no_header},
        {Bytes(three_by_two.begin(), three_by_two.begin() + 8), ImageFault::too_short},
        {Bytes(three_by_two.begin(), three_by_two.end() - 1), ImageFault::too_short},
        {three_by_two, ImageFault::none},
        {grayscale_file(0, 0, {}, {}), ImageFault::none},
        {Bytes{0, 0, 0, 0, 0, 0, 0, 255}, ImageFault::too_short},  // no planes, but no ninth byte
        {Bytes{0, 0, 0, 0, 0, 0, 255, 129}, ImageFault::too_large},
        {grayscale_file(201, 163, Bytes(32763, 0), Bytes(32763, 0)), ImageFault::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(grayscale_fault(c.file.data(), c.file.size()), c.fault) << c.file.size() << " bytes";
}

TEST(ReadGrayscaleFile, PlanesOfItsOwnAndBackToTheFile)
{
    // clang-format off
    const Bytes file = {
        'D', 'M', 'R', 'B', 2, 0,  // bytes 0-5: not read, written back as zero
        2, 1, 0,                   // width 2 bytes, height 1 row, byte 8
        0x11, 0x12,                // plane 1
        0x21, 0x22,                // plane 2
        0x99,                      // after the planes: ignored
    };
    // clang-format on
    const ReadImage read = read_grayscale_file(file.data(), file.size());
    ASSERT_EQ(read.refusal, "");
    EXPECT_EQ(read.image.width, 2u);
    EXPECT_EQ(read.image.height, 1u);
    EXPECT_EQ(read.image.plane1, (Bytes{0x11, 0x12}));
    EXPECT_EQ(read.image.plane2, (Bytes{0x21, 0x22}));
    EXPECT_EQ(grayscale_file(read.image), (Bytes{0, 0, 0, 0, 0, 0, 2, 1, 0, 0x11, 0x12, 0x21, 0x22}));
}

TEST(ReadGrayscaleFile, RefusesWhatTheFormatCannotHold)
{
    struct Case {
        const char* what;
        Bytes file;
        std::string refusal;
    };
    const Case cases[] = {
        {"header cut", Bytes(8, 0), "the file has 8 bytes, fewer than the 9 of a two-plane image's header"},
        {"planes cut",
         {0, 0, 0, 0, 0, 0, 2, 1, 0, 1, 2, 3},
         "the file has 12 bytes; a 2 x 1 two-plane image needs 13 bytes"},
        {"no rows", {0, 0, 0, 0, 0, 0, 5, 0, 0}, "the image is empty"},
        {"no columns", {0, 0, 0, 0, 0, 0, 0, 5, 0}, "the image is empty"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_grayscale_file(c.file.data(), c.file.size()).refusal, c.refusal) << c.what;
}

}  // namespace
