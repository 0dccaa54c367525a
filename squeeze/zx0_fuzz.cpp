// Fuzzes the packer: any bytes packed, then unpacked by the tests' own decoder and by the kit's,
// must come back exactly, from a stream that ends at its end marker; no stream is longer than the
// bound a run of literals alone would give; and the kit's unpacker takes any bytes as a stream
// without reading or writing past what it holds.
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
    const UnpackedZx0 own = unpack_zx0(stream);
    FUZZ_CHECK(own.whole && own.bytes == unpacked.bytes);
    FUZZ_CHECK(own.in_place_gap + size >= stream.size());
    const UnpackedZx0 any = unpack_zx0(Bytes(data, data + size), 1 << 16);
    FUZZ_CHECK(any.bytes.size() <= 1 << 16);
    return 0;
}
