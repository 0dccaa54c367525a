// Cutting a PNG sheet into sprite frames, a strip of frames at a time, and drawing a sprite file
// back. A pixel is kept as its shade (0 white to 3 black) or as transparent.
#include "sprites.hpp"

#include <algorithm>

#include "png.hpp"
#include "strips.hpp"

namespace {

constexpr unsigned char transparent = transparent_pixel;

// The frame's size, the whole image's when the layout gives none.
unsigned frame_width_of(const SpriteLayout& layout, unsigned width)
{
    return layout.frame_width != 0 ? layout.frame_width : width;
}
unsigned frame_height_of(const SpriteLayout& layout, unsigned height)
{
    return layout.frame_height != 0 ? layout.frame_height : height;
}

// The planes a frame holds: the shades' (two, or one of black and white) and the mask.
unsigned planes_of(const SpriteLayout& layout)
{
    return (layout.planes == 1 ? 1 : 2) + (layout.transparency == Transparency::mask ? 1 : 0);
}

// The shade that a transparent pixel takes in the planes.
unsigned key_shade(Transparency transparency)
{
    return transparency == Transparency::key_black ? 3 : 0;
}

// What a byte of a frame holds: a byte of plane 1 (of black and white, with one plane), of plane
// 2, or of the mask.
enum class FramePlane : unsigned { plane1, plane2, mask };

// Where in a frame the byte of plane that holds pixel x (a multiple of 8 or not) of row y stands:
// each plane's rows one after the other, the mask's last, or interlaced, each row's units of the
// mask, plane 1 and plane 2. The writer and the reader both go through it.
std::size_t frame_byte_at(const SpriteLayout& layout, FramePlane plane, unsigned x, unsigned y)
{
    const unsigned planes = planes_of(layout);
    const unsigned p = plane == FramePlane::mask ? planes - 1 : static_cast<unsigned>(plane);
    const std::size_t row_bytes = layout.frame_width / 8;
    if (!layout.interlaced)
        return (p * layout.frame_height + y) * row_bytes + x / 8;
    const unsigned unit = interlaced_unit(layout);
    const unsigned place = layout.transparency == Transparency::mask ? (p + 1) % planes : p;
    return y * row_bytes * planes + (x / unit) * (unit / 8) * planes + place * (unit / 8) + (x % unit) / 8;
}

// The bit of plane that a pixel gives.
unsigned pixel_bit(unsigned char pixel, FramePlane plane, const SpriteLayout& layout)
{
    if (plane == FramePlane::mask)
        return pixel == transparent ? 1 : 0;
    const unsigned shade = pixel == transparent ? key_shade(layout.transparency) : pixel;
    if (layout.planes == 1)
        return shade >> 1;
    const bool light = (plane == FramePlane::plane1) == (layout.plane1 == Plane1Holds::light);
    return light ? shade & 1 : shade >> 1;
}

// Eight pixels from at as one byte of a plane or the mask, the leftmost in the top bit.
unsigned char pixel_byte(const unsigned char* at, FramePlane plane, const SpriteLayout& layout)
{
    unsigned byte = 0;
    for (unsigned i = 0; i < 8; i++)
        byte = byte << 1 | pixel_bit(at[i], plane, layout);
    return static_cast<unsigned char>(byte);
}

// Appends the frame of the layout's size whose top left pixel is at, stride pixels a row.
void put_frame(const unsigned char* at, std::size_t stride, const SpriteLayout& layout, Bytes& out)
{
    const std::size_t start = out.size();
    out.resize(start + frame_bytes(layout));
    unsigned char* frame = out.data() + start;
    const FramePlane bw[] = {FramePlane::plane1, FramePlane::mask};
    const FramePlane grey[] = {FramePlane::plane1, FramePlane::plane2, FramePlane::mask};
    const FramePlane* planes = layout.planes == 1 ? bw : grey;
    const unsigned count = planes_of(layout);
    for (unsigned y = 0; y < layout.frame_height; y++)
        for (unsigned x = 0; x < layout.frame_width; x += 8)
            for (unsigned p = 0; p < count; p++) {
                const FramePlane plane = planes[p];
                frame[frame_byte_at(layout, plane, x, y)] = pixel_byte(at + y * stride + x, plane, layout);
            }
}

// Where a key shade stands as an opaque pixel of the frame, which would vanish: "x, y", or empty.
std::string vanishing_pixel(const unsigned char* at, std::size_t stride, unsigned width, unsigned height,
                            const SpriteLayout& layout)
{
    if (layout.transparency != Transparency::key_white && layout.transparency != Transparency::key_black)
        return "";
    for (unsigned y = 0; y < height; y++)
        for (unsigned x = 0; x < width; x++)
            if (at[y * stride + x] == key_shade(layout.transparency))
                return std::to_string(x) + ", " + std::to_string(y);
    return "";
}

}  // namespace

unsigned interlaced_unit(const SpriteLayout& layout)
{
    const unsigned width = layout.frame_width;
    if (layout.unit != 0)
        return layout.unit;
    return width == 8 || width == 16 || width == 32 ? width : 16;
}

std::string frame_refusal(const SpriteLayout& layout)
{
    const unsigned width = layout.frame_width, height = layout.frame_height;
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    const auto fits = [](unsigned side) { return side >= min_frame_side && side <= max_frame_side; };
    if (!fits(width) || !fits(height) || width % 8 != 0)
        return "a frame of " + size + " pixels: frames are " + std::to_string(min_frame_side) + " to " +
               std::to_string(max_frame_side) + " x " + std::to_string(max_frame_side) +
               ", their width a multiple of 8";
    if (layout.interlaced && width != 8 && width != 32 && width % 16 != 0)
        return "a frame " + std::to_string(width) + " pixels wide: an interlaced frame is 8, 32 or a multiple of 16";
    if (layout.unit == 16 && width % 16 != 0)
        return "a frame " + std::to_string(width) + " pixels wide: --unit=16 needs a multiple of 16";
    return "";
}

std::size_t frame_bytes(const SpriteLayout& layout)
{
    return static_cast<std::size_t>(layout.frame_width / 8) * layout.frame_height * planes_of(layout);
}

Sprites make_sprites(std::FILE* in, const SpriteLayout& given, Dither dither)
{
    Sprites made;
    SpriteLayout layout = given;
    unsigned width = 0;
    Strips strips;
    Bytes pixels;  // a strip of frames, a byte a pixel
    std::string vanishing;
    const auto check_size = [&](unsigned w, unsigned h, bool interlaced) -> std::string {
        const std::string size = std::to_string(w) + " x " + std::to_string(h) + " pixels";
        if (w > max_sheet_side || h > max_sheet_side)
            return "the image is " + size + "; a sheet is at most " + std::to_string(max_sheet_side) + " x " +
                   std::to_string(max_sheet_side);
        layout.frame_width = frame_width_of(given, w);
        layout.frame_height = frame_height_of(given, h);
        if (std::string refusal = frame_refusal(layout); !refusal.empty())
            return "the image is " + size + ", " + refusal;
        if (w % layout.frame_width != 0 || h % layout.frame_height != 0)
            return "the image is " + size + ", not whole frames of " + std::to_string(layout.frame_width) + " x " +
                   std::to_string(layout.frame_height);
        width = w;
        strips = Strips{layout.frame_height, h, interlaced};
        pixels.assign(static_cast<std::size_t>(w) * rows_held(strips), 0);
        made.bytes.reserve(frame_bytes(layout) * (w / layout.frame_width) * (h / layout.frame_height));
        return "";
    };
    // The frames of the strip of frames whose top row is y0.
    const auto cut_strip = [&](unsigned y0) {
        const unsigned fw = layout.frame_width, fh = layout.frame_height, across = width / fw;
        const unsigned char* top = pixels.data() + static_cast<std::size_t>(held_row(strips, y0)) * width;
        for (unsigned column = 0; column < across; column++) {
            const unsigned char* at = top + static_cast<std::size_t>(column) * fw;
            const std::string where = vanishing_pixel(at, width, fw, fh, layout);
            if (!where.empty() && vanishing.empty())
                vanishing = "frame " + std::to_string(y0 / fh * across + column) + " (from 0), pixel " + where +
                            ": an opaque " + (layout.transparency == Transparency::key_white ? "white" : "black") +
                            " pixel would vanish under --key=" +
                            (layout.transparency == Transparency::key_white ? "white" : "black");
            put_frame(at, width, layout, made.bytes);
        }
    };
    const auto take_row = [&](unsigned y, unsigned x0, unsigned dx, const unsigned char* shades) {
        unsigned char* row = pixels.data() + static_cast<std::size_t>(held_row(strips, y)) * width;
        for (unsigned x = x0; x < width; x += dx)
            row[x] = shades[x];
        row_taken(strips, y, cut_strip);
    };
    const ShadeRule rule{given.planes, dither, true};
    made.refusal = decode_png_shade_rows(in, check_size, rule, take_row);
    if (made.refusal.empty())
        picture_taken(strips, cut_strip);
    if (made.refusal.empty())
        made.refusal = vanishing;
    if (!made.refusal.empty())
        made.bytes.clear();
    return made;
}

Sheet lay_out_sheet(std::size_t length, const SpriteLayout& layout, unsigned columns)
{
    Sheet sheet;
    if (std::string refusal = frame_refusal(layout); !refusal.empty()) {
        sheet.refusal = refusal;
        return sheet;
    }
    const unsigned fw = layout.frame_width, fh = layout.frame_height;
    const std::size_t size = frame_bytes(layout);
    if (length == 0 || length % size != 0) {
        sheet.refusal = "the file has " + bytes_text(length) + ", not a whole number of " + std::to_string(size) +
                        "-byte frames of " + std::to_string(fw) + " x " + std::to_string(fh);
        return sheet;
    }
    const std::size_t frames = length / size;
    // By default every frame in one row, as far as the widest sheet goes.
    const std::size_t across = columns != 0 ? columns : std::min<std::size_t>(frames, max_sheet_side / fw);
    const std::size_t down = (frames + across - 1) / across;
    if (across * fw > max_sheet_side || down * fh > max_sheet_side) {
        sheet.refusal = "the file's " + std::to_string(frames) + " frames make a sheet of " +
                        std::to_string(across * fw) + " x " + std::to_string(down * fh) + " pixels, past " +
                        std::to_string(max_sheet_side) + " x " + std::to_string(max_sheet_side) +
                        ": --columns= lays them out otherwise";
        return sheet;
    }
    sheet.width = static_cast<unsigned>(across * fw);
    sheet.height = static_cast<unsigned>(down * fh);
    sheet.frames = frames;
    sheet.across = across;
    return sheet;
}

void sheet_row(const unsigned char* data, const SpriteLayout& layout, const Sheet& sheet, unsigned y,
               unsigned char* row)
{
    const unsigned fw = layout.frame_width, fh = layout.frame_height, fy = y % fh;
    const bool masked = layout.transparency == Transparency::mask;
    const bool keyed = layout.transparency == Transparency::key_white || layout.transparency == Transparency::key_black;
    const std::size_t size = frame_bytes(layout);
    for (std::size_t column = 0; column < sheet.across; column++) {
        const std::size_t k = y / fh * sheet.across + column;
        unsigned char* out = row + 2 * column * fw;
        for (unsigned x = 0; x < fw; x++, out += 2) {
            // The cells after the last frame transparent, as a transparent pixel is: white, alpha 0.
            if (k >= sheet.frames) {
                out[0] = 255, out[1] = 0;
                continue;
            }
            const unsigned char* frame = data + k * size;
            const unsigned bit = 0x80u >> (x % 8);
            const unsigned char first = frame[frame_byte_at(layout, FramePlane::plane1, x, fy)];
            const unsigned char second =
                layout.planes == 1 ? first : frame[frame_byte_at(layout, FramePlane::plane2, x, fy)];
            const unsigned shade =
                layout.plane1 == Plane1Holds::light ? shade_at(first, second, bit) : shade_at(second, first, bit);
            const bool clear = masked ? (frame[frame_byte_at(layout, FramePlane::mask, x, fy)] & bit) != 0
                                      : keyed && shade == key_shade(layout.transparency);
            out[0] = static_cast<unsigned char>(clear ? 255 : 255 - 85 * shade);
            out[1] = clear ? 0 : 255;
        }
    }
}
