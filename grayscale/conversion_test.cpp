// The converters' first steps: loading image files into the input buffer, and the header check
// against it.
#include "conversion.hpp"
#include "kit_test.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Serves as an obtain_buffer that fails, which drives load_grayscale_image down its no_memory path
// without having to exhaust the free store.
unsigned char* no_buffer()
{
    return nullptr;
}

TEST(LoadGrayscaleImage, Outcomes)
{
    TempDir dir;
    std::filesystem::create_directory(dir.path / "folder");
    EXPECT_EQ(load_grayscale_image((dir / "missing").c_str(), plain_input_buffer).outcome, StartOutcome::cannot_open);
    // The folder's read sets the stream's error flag, and that flag alone separates this case from
    // the empty file below, which also supplies zero bytes yet counts as started.
    EXPECT_EQ(load_grayscale_image((dir / "folder").c_str(), plain_input_buffer).outcome, StartOutcome::cannot_read);
    write_file(dir / "image", "0123456789");
    // The file has to exist here: the loader opens it before asking for a buffer, so a missing one
    // would end as cannot_open.
    const LoadedInput none = load_grayscale_image((dir / "image").c_str(), no_buffer);
    EXPECT_EQ(none.outcome, StartOutcome::no_memory);
    EXPECT_FALSE(none.buffer);

    const LoadedInput empty_file = [&] {
        write_file(dir / "empty", Bytes{});
        return load_grayscale_image((dir / "empty").c_str(), plain_input_buffer);
    }();
    EXPECT_EQ(empty_file.outcome, StartOutcome::started);
    EXPECT_EQ(empty_file.length, 0u);
}

TEST(LoadGrayscaleImage, ReadsTheFirst64KiB)
{
    TempDir dir;
    const Bytes contents = random_bytes(70000, 7);
    write_file(dir / "long", contents);
    const LoadedInput input = load_grayscale_image((dir / "long").c_str(), plain_input_buffer);
    ASSERT_EQ(input.outcome, StartOutcome::started);
    // Asserted rather than expected, since the memcmp below reads that many bytes from both
    // blocks.
    ASSERT_EQ(input.length, input_buffer_size);
    EXPECT_EQ(std::memcmp(input.buffer.get(), contents.data(), input_buffer_size), 0);
}

TEST(ConverterFault, TheInputBufferHoldsTheFile)
{
    // 9 + 2 x 201 x 163 = 65,535 bytes, one under the limit of 65,536; 255 x 129 needs 65,799 and
    // no longer fits.
    EXPECT_TRUE(fits_input_buffer(201, 163));  // plane 2 ends at offset 65,534
    EXPECT_TRUE(fits_input_buffer(255, 128));
    EXPECT_FALSE(fits_input_buffer(255, 129));
    EXPECT_FALSE(fits_input_buffer(255, 255));
}

TEST(ConverterFault, InTheOrderTheChecksAreMade)
{
    struct Case {
        Bytes file;
        ImageFault fault;
    };
    const Bytes three_by_two = grayscale_file(3, 2, Bytes(6, 1), Bytes(6, 2));
    // The 255 x 129 row supplies only 8 bytes, so it is both too large and too short; expecting
    // too_large pins the limit test ahead of the length test.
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
        EXPECT_EQ(converter_fault(c.file.data(), c.file.size()), c.fault) << c.file.size() << " bytes";
}

}  // namespace
