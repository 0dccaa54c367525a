// The runtime's drawing in the emulated 68000, against the pictures graypng draws of the same data:
// every sprite layout (graypng sheet) at places on and off every edge of the screen, every tile
// map layout (graypng screen) scrolled by every offset of a tile and past one, a bitmap (its
// PNG) clipped; nothing written outside the planes. And the cycle counter against hand counts.
#include "kit_test.hpp"
#include "m68k.hpp"
#include "test_pictures.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

namespace {

// code_address must equal the -Ttext address that library() links at. The planes are 0x1000 apart:
// the first with its guard ends at 0x40F40, before the second's leading guard at 0x40FC0.
constexpr std::uint32_t code_address = 0x1000, sheet_address = 0x600, frames_address = 0x20000,
                        plane1_address = 0x40000, plane2_address = 0x41000, tiles_address = 0x50000,
                        map_address = 0x80000;
// A guard is a little more than two rows of 30 bytes, so a row drawn just above or below a plane
// lands in it.
constexpr std::size_t plane_size = 3840, guard = 64;  // bytes before and after each plane, untouched

// libkit.a as the 68000 runs it, at code_address: its bytes, and where each routine starts.
struct Library {
    Bytes code;
    // Absolute addresses, as the library is linked where it runs, so they serve as entry points
    // without adding code_address.
    std::map<std::string, std::uint32_t> at;
};

// Links the library on the first call and keeps the result for the tests that follow. Failures are
// reported with EXPECT because ASSERT cannot return from a function that gives back a value.
const Library& library()
{
    static const Library built = [] {
        Library l;
        TempDir dir;
        // Nothing here refers to the archive's members, so --whole-archive is what brings them in;
        // otherwise the linker would take only what the entry symbol needs.
        const RunResult linked = run_native(M68K_LD, {"-Ttext=0x1000", "-e", "kit_sprite", "-o", dir / "kit.elf",
                                                      "--whole-archive", KIT_RUNTIME_LIBRARY});
        EXPECT_EQ(linked.status, 0) << linked.err;
        EXPECT_EQ(run_native(M68K_OBJCOPY, {"-O", "binary", dir / "kit.elf", dir / "kit.bin"}).status, 0);
        l.code = read_file(dir / "kit.bin");
        std::istringstream lines(run_native(M68K_NM, {dir / "kit.elf"}).out);
        // Reads nm's lines three words at a time, so it relies on each line having an address, a
        // type and a name. The address is hexadecimal without a prefix, hence the base 16.
        for (std::string value, type, name; lines >> value >> type >> name;)
            l.at[name] = static_cast<std::uint32_t>(std::stoul(value, nullptr, 16));
        return l;
    }();
    return built;
}

// Takes the memory by value, so the caller's copy stays as it was before the run. Planes::expect
// needs that to compare the guards.
M68kRun call(Bytes memory, const std::string& routine, const std::vector<std::uint32_t>& arguments)
{
    put_bytes(memory, code_address, library().code);
    M68kCall c;
    c.entry = library().at.at(routine);
    // One longword for each C argument, in the order of the prototype; a negative coordinate goes
    // in as its two's complement.
    c.stack_longs = arguments;
    return run_m68k(memory, c);
}

Bytes big_endian(std::uint32_t value, unsigned bytes)
{
    Bytes b;
    // The highest byte goes first: 0x1234 in 2 bytes gives 12, then 34. Bits above the asked
    // number of bytes are dropped.
    for (unsigned k = bytes; k-- > 0;)
        b.push_back(static_cast<unsigned char>(value >> (8 * k)));
    return b;
}

// Two planes with the pixel x, y of shade s put in (light bit in plane 1, dark in plane 2), if
// it is on the screen.
void put_shade(Bytes& plane1, Bytes& plane2, int x, int y, unsigned char shade)
{
    // This is the model's whole clipping, done pixel by pixel and so independent of the byte and
    // row limits kit_sprite works out.
    if (x < 0 || y < 0 || x >= 240 || y >= 128)
        return;
    // For x 10 and y 2 this is byte 2 * 30 + 1 = 61, and the bit is 0x80 >> 2 = 0x20.
    const std::size_t at = static_cast<std::size_t>(y) * 30 + static_cast<std::size_t>(x) / 8;
    const unsigned char bit = static_cast<unsigned char>(0x80 >> (x % 8));
    // A 0 bit of the shade clears the plane's bit, so white covers the background as any other
    // shade does. Shade 2 clears plane 1's bit and sets plane 2's.
    plane1[at] = static_cast<unsigned char>(shade & 1 ? plane1[at] | bit : plane1[at] & ~bit);
    plane2[at] = static_cast<unsigned char>(shade & 2 ? plane2[at] | bit : plane2[at] & ~bit);
}

// A memory with two planes of random bytes between random guards; the run's planes checked
// against the expected ones, and the guards left as they were.
struct Planes {
    // memory stays as it was before the run, while plane1 and plane2 start as copies of its planes
    // and are drawn on by the test to become the expected picture.
    Bytes memory, plane1, plane2;
    explicit Planes(std::uint32_t seed)
    {
        // Over random bytes a pixel wrongly cleared shows as well as one wrongly set. The seed
        // makes a failing case repeat exactly.
        put_bytes(memory, plane1_address - guard, random_bytes(plane_size + 2 * guard, seed));
        put_bytes(memory, plane2_address - guard, random_bytes(plane_size + 2 * guard, seed + 1));
        plane1.assign(memory.begin() + plane1_address, memory.begin() + plane1_address + plane_size);
        plane2.assign(memory.begin() + plane2_address, memory.begin() + plane2_address + plane_size);
    }
    // Call it after the expected drawing is done. A fault ends only this check, as ASSERT returns
    // from this function, and the test goes on to its next case.
    void expect(const M68kRun& run, const std::string& what, bool grey = true) const
    {
        ASSERT_EQ(run.fault, "") << what;
        for (const std::uint32_t address : {plane1_address, plane2_address}) {
            const bool first = address == plane1_address;
            // In black and white the runtime leaves plane 2 alone, but put_shade clears bits in
            // the expected plane 2, so comparing the two would fail without cause.
            if (!first && !grey)
                continue;
            const Bytes& wanted = first ? plane1 : plane2;
            const auto at = run.memory.begin() + address;
            EXPECT_EQ(Bytes(at, at + plane_size), wanted) << what << ", plane " << (first ? 1 : 2);
            // The guards are compared with the memory from before the run, not with a fixed
            // pattern.
            EXPECT_TRUE(std::equal(at - guard, at, memory.begin() + address - guard) &&
                        std::equal(at + plane_size, at + plane_size + guard, memory.begin() + address + plane_size))
                << what << ": written outside plane " << (first ? 1 : 2);
        }
    }
};

// One sheet to cut and draw. layout and unit must describe the same format as options, because
// graypng follows the options and the runtime follows the description built from these two.
struct SpriteCase {
    const char* name;
    unsigned width, height;
    std::vector<std::string> options;  // graypng sprites' and sheet's
    unsigned char layout, unit;        // the runtime's
    bool grey;
};

// Every layout at places inside, across each edge and just off it; each frame of a two-frame
// sheet of random shades and holes, over random planes.
TEST(Runtime68000, EverySpriteLayoutAnywhereOnAndOffTheScreen)
{
    if (std::string(IMAGEMAGICK).empty())
        GTEST_SKIP() << "needs ImageMagick";
    // Repeats the order of the enum in kit.h. The numbers go straight into the layout byte the
    // runtime reads, so a change of order there must be made here too.
    enum { masked, opaque, interlaced, key_white, key_black, bw, bw_masked };
    // The masked widths 16 and 32 reach kit_masked_words when the frame is wholly on the screen; 8
    // and 40 are not whole words and are drawn byte by byte wherever they are.
    const SpriteCase cases[] = {
        {"masked 16 x 16", 16, 16, {"--mask"}, masked, 0, true},
        {"masked 8 x 5", 8, 5, {"--mask"}, masked, 0, true},
        {"masked 32 x 10", 32, 10, {"--mask"}, masked, 0, true},
        {"masked 40 x 3", 40, 3, {"--mask"}, masked, 0, true},
        {"opaque 24 x 7", 24, 7, {}, opaque, 0, true},
        {"interlaced 8", 8, 6, {"--mask", "--layout=interlaced"}, interlaced, 8, true},
        {"interlaced 16", 16, 9, {"--mask", "--layout=interlaced"}, interlaced, 16, true},
        {"interlaced 32", 32, 4, {"--mask", "--layout=interlaced"}, interlaced, 32, true},
        {"interlaced 32 by 16", 32, 4, {"--mask", "--layout=interlaced", "--unit=16"}, interlaced, 16, true},
        {"interlaced 48", 48, 3, {"--mask", "--layout=interlaced"}, interlaced, 16, true},
        {"keyed white", 16, 8, {"--key=white"}, key_white, 0, true},
        {"keyed black", 16, 8, {"--key=black"}, key_black, 0, true},
        {"black and white", 16, 6, {"--planes=1"}, bw, 0, false},
        {"black and white masked", 32, 5, {"--planes=1", "--mask"}, bw_masked, 0, false},
    };
    std::size_t draws = 0;
    for (const SpriteCase& c : cases) {
        TempDir dir;
        // Two frames side by side, which is why the picture is twice the frame's width.
        Picture sheet = random_picture(2 * c.width, c.height, c.width * 31 + c.height + c.layout, c.grey ? 4 : 2);
        std::mt19937 generator(c.layout);
        for (unsigned char& shade : sheet.shades) {
            // In a keyed layout the key shade means transparent, so a solid pixel may not have it:
            // white becomes shade 1 and black becomes shade 2. Holes are made separately, just
            // below.
            if (c.layout == key_white && shade == 0)
                shade = 1;
            if (c.layout == key_black && shade == 3)
                shade = 2;
            // About a third of the pixels become holes, except in the two layouts that have no way
            // to store one.
            if (c.layout != opaque && c.layout != bw && generator() % 3 == 0)
                shade = see_through;
        }
        write_sprite_png(dir / "sheet.png", sheet);
        std::vector<std::string> cut = {"sprites",
                                        "--frame=" + std::to_string(c.width) + "x" + std::to_string(c.height)};
        cut.insert(cut.end(), c.options.begin(), c.options.end());
        // Copied before the file names are added, so that cutting and drawing get the same frame
        // size and options. The first command writes sheet.bin and the second reads it, so they
        // must run in that order.
        std::vector<std::string> drawn = cut;
        drawn[0] = "sheet";
        cut.insert(cut.end(), {dir / "sheet.png", dir / "sheet.bin"});
        drawn.insert(drawn.end(), {"--columns=2", dir / "sheet.bin", dir / "drawn.png"});
        ASSERT_EQ(run_native(graypng(), cut).status, 0) << c.name;
        ASSERT_EQ(run_native(graypng(), drawn).status, 0) << c.name;
        const Bytes model = sprite_shades_of(dir / "drawn.png");  // graypng's picture of the frames
        // The model is indexed below as rows of two frames, which holds only if graypng's picture
        // has the size of the sheet.
        ASSERT_EQ(model.size(), sheet.shades.size()) << c.name;
        // The struct kit_sprites at sheet_address: the frames' address, width, height, layout, unit.
        Bytes description = big_endian(frames_address, 4);
        // The fields follow the address with no padding: 4 + 2 + 2 + 1 + 1 = 10 bytes.
        for (const Bytes& field :
             {big_endian(c.width, 2), big_endian(c.height, 2), big_endian(c.layout, 1), big_endian(c.unit, 1)})
            description.insert(description.end(), field.begin(), field.end());
        const int w = static_cast<int>(c.width), h = static_cast<int>(c.height);
        // Some places leave very little: -w + 1 only the last column, -h + 1 only the last row,
        // and 239, 127 a single pixel. The last three are just off the screen, where the planes
        // must come back unchanged.
        const std::pair<int, int> places[] = {
            {0, 0},     {5, 9},        {-w + 1, 3},   {-7, 20}, {-1, -1}, {240 - w, 128 - h}, {240 - w + 5, 60},
            {239, 127}, {100, -h + 1}, {13, 128 - 2}, {-w, 0},  {240, 5}, {30, 128}};
        for (const auto& [x, y] : places)
            for (unsigned frame = 0; frame < 2; frame++) {
                const std::string what = std::string(c.name) + ", frame " + std::to_string(frame) + " at " +
                                         std::to_string(x) + ", " + std::to_string(y);
                Planes planes(static_cast<std::uint32_t>(x * 131 + y + frame));
                put_bytes(planes.memory, frames_address, read_file(dir / "sheet.bin"));
                put_bytes(planes.memory, sheet_address, description);
                const M68kRun run = call(planes.memory, "kit_sprite",
                                         {sheet_address, frame, static_cast<std::uint32_t>(x),
                                          static_cast<std::uint32_t>(y), plane1_address, plane2_address});
                for (int py = 0; py < h; py++)
                    for (int px = 0; px < w; px++) {
                        // Rows of the model run across both frames: for width 16, frame 1, px 2
                        // and py 3 the index is 3 * 32 + 16 + 2 = 114.
                        const unsigned char shade = model[static_cast<std::size_t>(py) * 2 * c.width + frame * c.width +
                                                          static_cast<std::size_t>(px)];
                        // A hole leaves the random background in the expected planes, so a runtime
                        // that paints over it is caught.
                        if (shade == see_through)
                            continue;
                        if (c.grey)
                            put_shade(planes.plane1, planes.plane2, x + px, y + py, shade);
                        else  // one plane, black 1
                            put_shade(planes.plane1, planes.plane2, x + px, y + py, shade == 3 ? 1 : 0);
                    }
                planes.expect(run, what, c.grey);
                draws++;
            }
    }
    // Shows that no case was passed over: 14 cases at 13 places with 2 frames make 364 draws. The
    // 13 has to follow the list of places.
    EXPECT_EQ(draws, std::size(cases) * 13 * 2);
}

// A map's format and size. entry is the bytes of one map entry and base is what the entries add to
// a tile's number; graypng and the runtime are both given these values.
struct MapCase {
    const char* name;
    unsigned side, planes, entry, base;
    unsigned columns, rows;  // of the map
};

// Every tile map layout, scrolled by each offset within a tile and past one, in both directions,
// and partly past the map's edges (white there); the model is graypng screen's picture of the
// whole map, the screen's window cut out of it.
TEST(Runtime68000, EveryTileMapScrolledByEveryOffset)
{
    if (std::string(IMAGEMAGICK).empty())
        GTEST_SKIP() << "needs ImageMagick";
    // Each level is larger than the 240 x 128 screen, so right and bottom below are positive; the
    // smallest, 17 x 9 tiles of 16, is 272 x 144 pixels.
    const MapCase cases[] = {
        {"grey 16 x 16", 16, 2, 1, 0, 24, 12},
        {"grey 8 x 8", 8, 2, 1, 0, 40, 20},
        {"black and white 16 x 16", 16, 1, 1, 0, 20, 10},
        {"black and white 8 x 8", 8, 1, 1, 0, 36, 18},
        {"grey 16 x 16, word entries from 3", 16, 2, 2, 3, 17, 9},
    };
    for (const MapCase& c : cases) {
        TempDir dir;
        // The level: a picture of random tiles, some of them repeated, as graypng level cuts it.
        const unsigned width = c.columns * c.side, height = c.rows * c.side;
        // Eight random tiles in one strip, from which the level is put together.
        Picture tile_set = random_picture(8 * c.side, c.side, c.side * 7 + c.planes, c.planes == 2 ? 4 : 2);
        Picture level{width, height, Bytes(static_cast<std::size_t>(width) * height)};
        std::mt19937 generator(c.columns);
        for (unsigned ty = 0; ty < c.rows; ty++)
            for (unsigned tx = 0; tx < c.columns; tx++) {
                const unsigned t = generator() % 8;
                // Copies tile t out of the strip. With side 8, t 3 and y 2 the row starts at 2 *
                // 64 + 3 * 8 = 152.
                for (unsigned y = 0; y < c.side; y++)
                    for (unsigned x = 0; x < c.side; x++)
                        level.shades[(ty * c.side + y) * width + tx * c.side + x] =
                            tile_set.shades[y * 8 * c.side + t * c.side + x];
            }
        write_png(dir / "level.png", level);
        // Given to both commands, because the tiles and the map can be read back only with the
        // shape they were written in.
        const std::vector<std::string> shape = {
            "--tile=" + std::to_string(c.side), "--planes=" + std::to_string(c.planes),
            "--map-entry=" + std::to_string(c.entry), "--map-base=" + std::to_string(c.base)};
        std::vector<std::string> cut = {"level"}, drawn = {"screen", "--columns=" + std::to_string(c.columns)};
        cut.insert(cut.end(), shape.begin(), shape.end());
        drawn.insert(drawn.end(), shape.begin(), shape.end());
        cut.insert(cut.end(), {dir / "level.png", dir / "level.til", dir / "level.map"});
        drawn.insert(drawn.end(), {dir / "level.til", dir / "level.map", dir / "drawn.png"});
        ASSERT_EQ(run_native(graypng(), cut).status, 0) << c.name;
        ASSERT_EQ(run_native(graypng(), drawn).status, 0) << c.name;
        const Bytes model = levels_of(dir / "drawn.png");
        ASSERT_EQ(model.size(), static_cast<std::size_t>(width) * height) << c.name;
        // The struct kit_map at sheet_address: tiles, cells, columns, rows, side, planes, entry,
        // a byte of padding, base.
        Bytes description = big_endian(tiles_address, 4);
        // The padding byte brings base, a 16-bit field, to the even offset 16; the whole struct is
        // 18 bytes.
        for (const Bytes& field :
             {big_endian(map_address, 4), big_endian(c.columns, 2), big_endian(c.rows, 2), big_endian(c.side, 1),
              big_endian(c.planes, 1), big_endian(c.entry, 1), big_endian(0, 1), big_endian(c.base, 2)})
            description.insert(description.end(), field.begin(), field.end());
        std::vector<std::pair<int, int>> offsets;
        // 5 shares no factor with 8 or 16, so y also takes each offset within a tile once, in
        // another order than x: for side 8 it goes 0, 5, 2, 7, 4, 1, 6, 3.
        for (int k = 0; k < static_cast<int>(c.side); k++)
            offsets.push_back({k, (k * 5) % static_cast<int>(c.side)});
        // The scroll at which the window's last column and row are the level's own last ones;
        // anything further shows cells past the map.
        const int right = static_cast<int>(width) - 240, bottom = static_cast<int>(height) - 128;
        // In turn: into the next tile, exactly at the far corner, past that corner, before the
        // near corner, and more than a whole tile to the left of the map.
        for (const auto& o : std::vector<std::pair<int, int>>{{static_cast<int>(c.side) + 3, static_cast<int>(c.side)},
                                                              {right, bottom},
                                                              {right + 9, bottom + 5},
                                                              {-5, -3},
                                                              {-static_cast<int>(c.side) - 1, 2}})
            offsets.push_back(o);
        for (const auto& [x, y] : offsets) {
            const std::string what = std::string(c.name) + " from " + std::to_string(x) + ", " + std::to_string(y);
            Planes planes(static_cast<std::uint32_t>(x * 17 + y));
            put_bytes(planes.memory, tiles_address, read_file(dir / "level.til"));
            put_bytes(planes.memory, map_address, read_file(dir / "level.map"));
            put_bytes(planes.memory, sheet_address, description);
            const M68kRun run = call(planes.memory, "kit_draw_map",
                                     {sheet_address, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                      plane1_address, plane2_address});
            // Each pixel of the screen gets an expected value, so none of the random background
            // may survive the draw, past the map's edges included.
            for (int py = 0; py < 128; py++)
                for (int px = 0; px < 240; px++) {
                    const int mx = x + px, my = y + py;
                    // The sizes are cast to int because a negative mx compared with an unsigned
                    // width would turn into a huge number. The model is read only when this is
                    // true.
                    const bool in = mx >= 0 && my >= 0 && mx < static_cast<int>(width) && my < static_cast<int>(height);
                    // The picture's grey levels turn back into shades: 255 gives 0, 170 gives 1,
                    // 85 gives 2 and 0 gives 3.
                    const unsigned char shade =
                        in ? static_cast<unsigned char>(
                                 (255 - model[static_cast<std::size_t>(my) * width + static_cast<std::size_t>(mx)]) /
                                 85)
                           : 0;
                    // In black and white the one plane holds 1 for black, so shade 3 becomes 1 and
                    // white 0.
                    put_shade(planes.plane1, planes.plane2, px, py, c.planes == 2 ? shade : (shade == 3 ? 1 : 0));
                }
            planes.expect(run, what, c.planes == 2);
        }
    }
}

// A bitmap's black over the plane, at places across each edge.
TEST(Runtime68000, ABitmapClippedAtEveryEdge)
{
    if (std::string(IMAGEMAGICK).empty())
        GTEST_SKIP() << "needs ImageMagick";
    TempDir dir;
    // 21 pixels take three bytes a row, of which the last three bits are padding. The expected
    // picture has nothing there, so a padding bit drawn as black would fail the test.
    const Picture picture = random_picture(21, 13, 5, 2);
    write_png(dir / "picture.png", picture);
    ASSERT_EQ(run_native(graypng(), {"bitmap", dir / "picture.png", dir / "picture.bitmap"}).status, 0);
    const Bytes shown = levels_of(dir / "picture.png");
    // 230, 120 crosses the right and bottom edges at once, since 230 + 21 is 251 and 120 + 13 is
    // 133. At -20, 127 only the first row's last pixel is on the screen.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {3, 7}, {-5, -2}, {230, 120}, {-20, 127}}) {
        Planes planes(static_cast<std::uint32_t>(x + 1000 + y));
        put_bytes(planes.memory, frames_address, read_file(dir / "picture.bitmap"));
        const M68kRun run =
            call(planes.memory, "kit_bitmap",
                 {frames_address, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), plane1_address});
        // Only black pixels are put in; white ones leave the background, as kit_bitmap does by
        // keeping it wherever the bitmap has a 0.
        for (int py = 0; py < 13; py++)
            for (int px = 0; px < 21; px++)
                if (shown[static_cast<std::size_t>(py) * 21 + static_cast<std::size_t>(px)] < 128)
                    put_shade(planes.plane1, planes.plane2, x + px, y + py, 1);
        // The bitmap is drawn into plane 1 alone, and put_shade has cleared bits in the expected
        // plane 2, so that plane is not compared.
        planes.expect(run, "at " + std::to_string(x) + ", " + std::to_string(y), false);
    }
}

// A program that returns from main with grey on leaves no handler in its freed memory: the kit's
// start calls kit_exit after main, which is the runtime's kit_grey_off where the runtime is
// linked, and the start's own empty stub where it is not.
TEST(Runtime, TheStartPutsGreyBackWhenMainReturnsWithItOn)
{
    TempDir dir;
    RunOptions there;
    there.directory = dir.path.string();
    // Two programs that differ only in whether main calls the runtime, which decides whether the
    // linker takes the grey code from the library.
    write_file(dir / "grey.c", "int kit_grey_on(int);\nvoid main(void) { kit_grey_on(0); }\n");
    write_file(dir / "plain.c", "void main(void) {}\n");
    ASSERT_EQ(run_native(M68K_AS, {"-m68000", "-o", "start.o", PROGPAK_DIR "/kit-start.s"}, there).status, 0);
    // For each program, each symbol's address as the text nm prints.
    std::map<std::string, std::map<std::string, std::string>> symbols;
    for (const std::string name : {"grey", "plain"}) {
        ASSERT_EQ(
            run_native(M68K_GCC, {"-mcpu=68000", "-O2", "-ffreestanding", "-c", "-o", name + ".o", name + ".c"}, there)
                .status,
            0);
        // Without --whole-archive, members of the library come in only for symbols still undefined
        // when the linker reaches it, so it stands last. start.o stands first, which puts the
        // start's code below main.
        const RunResult linked = run_native(M68K_LD,
                                            {"-q", "-z", "noexecstack", "-T", PROGPAK_DIR "/kit-program.ld", "-o",
                                             name + ".elf", "start.o", name + ".o", KIT_RUNTIME_LIBRARY},
                                            there);
        ASSERT_EQ(linked.status, 0) << linked.err;
        std::istringstream lines(run_native(M68K_NM, {dir / (name + ".elf")}).out);
        for (std::string value, type, symbol; lines >> value >> type >> symbol;)
            symbols[name][symbol] = value;
    }
    // The same address under both names means that the call after main runs kit_grey_off itself.
    EXPECT_EQ(symbols["grey"]["kit_exit"], symbols["grey"]["kit_grey_off"]);
    EXPECT_EQ(symbols["plain"].count("kit_grey_off"), 0u) << "the runtime linked into a program that does not use it";
    // Comparing the addresses as text gives their numeric order because nm prints them all with
    // the same number of digits. A stub below main comes from start.o, not from the library linked
    // after it.
    EXPECT_LT(symbols["plain"]["kit_exit"], symbols["plain"]["main"]) << "the stub is the start's own";
}

}  // namespace
