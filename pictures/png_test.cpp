// The PNG decoder's memory budget: an allocation past it is refused and the decoding ends in a
// refusal, whatever allocation it was; the decoder's context is dropped whole, never half freed.
#include "png.hpp"
#include "png_making.hpp"
#include "png_reference.hpp"
#include "shades.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// An 8 x 8 gray PNG with 200 text chunks of 1,000 bytes: many kept chunks, each one allocation.
Bytes many_texts_png()
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const Bytes ihdr = {0, 0, 0, 8, 0, 0, 0, 8, 8, 0, 0, 0, 0};
    Bytes rows(8 * 9, 0);
    uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
    Bytes packed(packed_size);
    compress(packed.data(), &packed_size, rows.data(), static_cast<uLong>(rows.size()));
    packed.resize(packed_size);
    Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
    text.resize(1008, 'x');
    std::vector<Bytes> chunks = {chunk("IHDR", ihdr)};
    for (int i = 0; i < 200; i++)
        chunks.push_back(chunk("tEXt", text));
    chunks.push_back(chunk("IDAT", packed));
    chunks.push_back(chunk("IEND", {}));
    for (const Bytes& c : chunks)
        png.insert(png.end(), c.begin(), c.end());
    return png;
}

DecodedPng decoded(const Bytes& png)
{
    std::FILE* in = std::tmpfile();
    std::fwrite(png.data(), 1, png.size(), in);
    std::rewind(in);
    DecodedPng decoded = decode_png(in, import_size_refusal);
    std::fclose(in);
    return decoded;
}

// Every budget from almost nothing to past what the PNG needs, one after the other in one
// process, as a long run would meet them: each ends decoded or refused for its memory. Before
// the context was dropped whole, the sanitizer build saw libspng free a pointer it never had.
TEST(PngBudget, ARefusedAllocationEndsInARefusal)
{
    const Bytes png = many_texts_png();
    std::size_t refused = 0, whole = 0;
    for (std::size_t budget = 500; budget < 450000; budget += 53) {
        set_png_decoder_memory_for_tests(budget);
        const DecodedPng result = decoded(png);
        if (result.refusal.empty()) {
            whole++;
            EXPECT_EQ(result.rgba.size(), 4u * 8 * 8) << budget;
        } else {
            refused++;
            EXPECT_EQ(result.refusal.rfind("not a valid PNG: ", 0), 0u) << budget << ": " << result.refusal;
        }
    }
    set_png_decoder_memory_for_tests(0);
    EXPECT_GT(refused, 0u);
    EXPECT_GT(whole, 0u);
    EXPECT_EQ(decoded(png).refusal, "");  // the full budget decodes it again
}

}  // namespace
