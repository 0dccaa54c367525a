// generate's conversion alone, by each way of writing digits that this machine has: the text of
// a file, 256 KiB at a time as generate takes it (each block first copied into a buffer, as a read
// leaves it, and not timed), into a buffer that is never written out. Prints a line for each way:
// its name, the median of ROUNDS passes over the file in microseconds, and the text's length.
//   dc_text_ways FILE ROUNDS
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "dc_text.hpp"

int main(int argc, char** argv)
{
    if (argc != 3)
        return 1;
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), {});
    const int rounds = std::atoi(argv[2]);
    constexpr std::size_t block = 8192 * long_line_bytes;
    std::vector<unsigned char> input(block);
    std::vector<char> text(dc_text_bound(block) + dc_text_slack);
    const struct {
        DigitWay way;
        const char* name;
    } ways[] = {{DigitWay::portable, "portable"}, {DigitWay::avx2, "avx2"}, {DigitWay::avx512, "avx512"}};
    for (const auto& w : ways) {
        if (!machine_has(w.way))
            continue;
        std::vector<double> times;
        std::size_t length = 0;
        for (int round = 0; round < rounds; round++) {
            double micros = 0;
            for (std::size_t at = 0; at < data.size(); at += block) {
                const std::size_t n = std::min(block, data.size() - at);
                std::copy(data.begin() + static_cast<std::ptrdiff_t>(at),
                          data.begin() + static_cast<std::ptrdiff_t>(at + n), input.begin());
                const auto start = std::chrono::steady_clock::now();
                length += dc_text_by(w.way, input.data(), n, text.data());
                micros += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            }
            times.push_back(micros);
        }
        std::sort(times.begin(), times.end());
        std::printf("%s %.0f %zu\n", w.name, times[times.size() / 2], length / static_cast<std::size_t>(rounds));
    }
    return 0;
}
