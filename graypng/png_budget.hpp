// The PNG decoder's memory: a decoder takes it from a budget of png_decoder_memory, and a context
// whose allocation was refused is dropped with every block it holds.
#pragma once

#include <spng.h>

#include <memory>

// A decoder whose every allocation comes from the budget, or null.
spng_ctx* new_budgeted_decoder();

// Frees a decoder's context: through libspng unless an allocation was refused, and then every
// block it left, or all it held, dropped here.
struct DecoderFree {
    void operator()(spng_ctx* context) const;
};
using DecoderContext = std::unique_ptr<spng_ctx, DecoderFree>;
