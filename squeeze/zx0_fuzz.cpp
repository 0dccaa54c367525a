// Fuzzes the packer: any bytes packed, then unpacked by the tests' own decoder, must come back
// exactly, from a stream that ends at its end marker; and no stream is longer than the bound a
// run of literals alone would give.
#include <cstdint>
#include <vector>

#include "fuzz_check.hpp"
#include "zx0.hpp"
#include "zx0_reference.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const Bytes stream = pack_zx0(data, size);
    const ZX0Unpacked unpacked = reference_unzx0(stream, size);
    FUZZ_CHECK(unpacked.error.empty());
    FUZZ_CHECK(unpacked.bytes == Bytes(data, data + size));
    // One block of literals: its length's code, the bytes, the end marker's 18 bits.
    FUZZ_CHECK(stream.size() * 8 <= 8 * size + 2 * 25 + 18 + 7);
    return 0;
}
