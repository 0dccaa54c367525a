// Fuzzes the C text: any bytes are written as initializer lines, and the lines, read back the
// plain way, must give exactly those bytes, 16 a line, within the bound the header promises.
#include <cstdint>
#include <cstring>
#include <vector>

#include "dc_text.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<char> text(c_text_bound(size) + dc_text_slack);
    const std::size_t length = c_text(data, size, text.data());
    FUZZ_CHECK(length <= c_text_bound(size));

    std::vector<std::uint8_t> decoded;
    const char* at = text.data();
    const char* const end = at + length;
    while (at < end) {
        const char* line = at;
        FUZZ_CHECK(end - at >= 2 && at[0] == ' ' && at[1] == ' ');
        at += 2;
        std::size_t on_line = 0;
        while (at < end && *at != '\r') {
            // A byte in decimal, no leading zero, then its comma.
            FUZZ_CHECK(*at >= '0' && *at <= '9');
            FUZZ_CHECK(!(*at == '0' && at + 1 < end && at[1] != ','));
            unsigned value = 0;
            while (at < end && *at >= '0' && *at <= '9') {
                value = value * 10 + static_cast<unsigned>(*at++ - '0');
                FUZZ_CHECK(value <= 255);
            }
            FUZZ_CHECK(at < end && *at++ == ',');
            decoded.push_back(static_cast<std::uint8_t>(value));
            on_line++;
        }
        FUZZ_CHECK(end - at >= 2 && at[0] == '\r' && at[1] == '\n');
        at += 2;
        FUZZ_CHECK(on_line >= 1 && on_line <= c_bytes_a_line);
        FUZZ_CHECK(on_line == c_bytes_a_line || decoded.size() == size);  // only the last line is short
        FUZZ_CHECK(at - line <= static_cast<std::ptrdiff_t>(max_c_line));
    }
    FUZZ_CHECK(decoded.size() == size && (size == 0 || std::memcmp(decoded.data(), data, size) == 0));
    return 0;
}
