// The PNG decoder's memory: a decoder takes it from a budget of png_decoder_memory, and a context
// whose allocation was refused is dropped with every block it holds.
#pragma once

#include <spng.h>

#include <cstddef>
#include <memory>

// The decoder's own memory (rows, inflate state, chunks kept) never exceeds this.
constexpr std::size_t png_decoder_memory = 4 * 1024 * 1024;

// For the tests: a smaller budget than png_decoder_memory, to reach the decoder's refusal of an
// allocation past it (0 puts the budget back).
void set_png_decoder_memory_for_tests(std::size_t budget);

// A decoder whose every allocation comes from the budget, or null.
spng_ctx* new_budgeted_decoder();

// Frees a decoder's context: through libspng unless an allocation was refused, and then every
// block it left, or all it held, dropped here.
struct DecoderFree {
    void operator()(spng_ctx* context) const;
};
using DecoderContext = std::unique_ptr<spng_ctx, DecoderFree>;
