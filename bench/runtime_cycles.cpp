// The runtime's routines counted in the emulated 68000 (its clock cycles by the 68000's
// instruction timings): a grey screen of 16 x 16 tiles at each scroll offset, sprites of each
// layout at each offset within a byte, the other maps, a plane cleared and copied. Prints a line a
// routine, "NAME CYCLES" (the most over its offsets), then "frame CYCLES": a scrolled screen and
// eight 16 x 16 masked grey sprites.
//   runtime_cycles KIT.bin KIT.sym   (libkit.a linked at 0x1000, flat; its symbols as nm lists them)
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "m68k.hpp"

namespace {

constexpr std::uint32_t code_at = 0x1000, description_at = 0x600, frames_at = 0x20000, plane1_at = 0x40000,
                        plane2_at = 0x41000, tiles_at = 0x50000, map_at = 0x80000;

std::vector<unsigned char> read_all(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), {});
}

void put_big(std::vector<unsigned char>& b, std::uint32_t value, unsigned bytes)
{
    for (unsigned k = bytes; k-- > 0;)
        b.push_back(static_cast<unsigned char>(value >> (8 * k)));
}

struct Bench {
    std::vector<unsigned char> code, memory;
    std::map<std::string, std::uint32_t> at;
    std::uint64_t cycles(const std::string& routine, const std::vector<std::uint32_t>& arguments) const
    {
        std::vector<unsigned char> m = memory;
        put_bytes(m, code_at, code);
        M68kCall call;
        call.entry = at.at(routine);
        call.stack_longs = arguments;
        const M68kRun run = run_m68k(m, call);
        if (!run.fault.empty()) {
            std::fprintf(stderr, "runtime_cycles: %s: %s\n", routine.c_str(), run.fault.c_str());
            std::exit(1);
        }
        return run.cycles;
    }
};

// A struct kit_map: tiles, cells, columns, rows, side, planes, entry, padding, base.
std::vector<unsigned char> map_description(unsigned columns, unsigned rows, unsigned side, unsigned planes)
{
    std::vector<unsigned char> d;
    put_big(d, tiles_at, 4);
    put_big(d, map_at, 4);
    put_big(d, columns, 2);
    put_big(d, rows, 2);
    put_big(d, side, 1);
    put_big(d, planes, 1);
    put_big(d, 1, 1);
    put_big(d, 0, 1);
    put_big(d, 0, 2);
    return d;
}

// A struct kit_sprites: frames, width, height, layout, unit.
std::vector<unsigned char> sprite_description(unsigned width, unsigned height, unsigned layout, unsigned unit)
{
    std::vector<unsigned char> d;
    put_big(d, frames_at, 4);
    put_big(d, width, 2);
    put_big(d, height, 2);
    put_big(d, layout, 1);
    put_big(d, unit, 1);
    return d;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 1;
    Bench b;
    b.code = read_all(argv[1]);
    std::ifstream symbols(argv[2]);
    for (std::string value, type, name; symbols >> value >> type >> name;)
        b.at[name] = static_cast<std::uint32_t>(std::stoul(value, nullptr, 16));
    std::mt19937 random(1);
    std::vector<unsigned char> tiles(256 * 64), cells(60 * 40), frames(4096);
    for (auto& t : tiles)
        t = static_cast<unsigned char>(random());
    for (auto& c : cells)
        c = static_cast<unsigned char>(random() % 128);
    for (auto& f : frames)
        f = static_cast<unsigned char>(random());
    put_bytes(b.memory, tiles_at, tiles);
    put_bytes(b.memory, map_at, cells);
    put_bytes(b.memory, frames_at, frames);

    const auto most = [&](const std::string& routine, const std::vector<unsigned char>& description,
                          const std::vector<std::vector<std::uint32_t>>& calls) {
        put_bytes(b.memory, description_at, description);
        std::uint64_t m = 0;
        for (const auto& arguments : calls)
            m = std::max(m, b.cycles(routine, arguments));
        return m;
    };
    std::vector<std::vector<std::uint32_t>> scrolls, places;
    for (std::uint32_t x = 0; x < 16; x++)
        scrolls.push_back({description_at, 100 + x, 37, plane1_at, plane2_at});
    for (std::uint32_t x = 0; x < 8; x++)
        places.push_back({description_at, 1, 50 + x, 40, plane1_at, plane2_at});

    const std::uint64_t screen = most("kit_draw_map", map_description(60, 40, 16, 2), scrolls);
    std::printf("kit_draw_map-grey-16 %llu\n", static_cast<unsigned long long>(screen));
    std::printf("kit_draw_map-grey-8 %llu\n",
                static_cast<unsigned long long>(most("kit_draw_map", map_description(60, 40, 8, 2), scrolls)));
    std::printf("kit_draw_map-bw-16 %llu\n",
                static_cast<unsigned long long>(most("kit_draw_map", map_description(60, 40, 16, 1), scrolls)));
    const std::uint64_t sprite = most("kit_sprite", sprite_description(16, 16, 0, 0), places);
    std::printf("kit_sprite-masked-16x16 %llu\n", static_cast<unsigned long long>(sprite));
    std::printf("kit_sprite-interlaced-16x16 %llu\n",
                static_cast<unsigned long long>(most("kit_sprite", sprite_description(16, 16, 2, 16), places)));
    std::printf("kit_sprite-keyed-16x16 %llu\n",
                static_cast<unsigned long long>(most("kit_sprite", sprite_description(16, 16, 3, 0), places)));
    std::printf("kit_sprite-bw-masked-16x16 %llu\n",
                static_cast<unsigned long long>(most("kit_sprite", sprite_description(16, 16, 6, 0), places)));
    std::printf("kit_clear %llu\n", static_cast<unsigned long long>(b.cycles("kit_clear", {plane1_at})));
    std::printf("kit_copy %llu\n", static_cast<unsigned long long>(b.cycles("kit_copy", {plane1_at, plane2_at})));
    std::printf("frame %llu\n", static_cast<unsigned long long>(screen + 8 * sprite));
    return 0;
}
