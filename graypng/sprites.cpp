// Cutting a PNG sheet into sprite frames, a strip of frames at a time, and drawing a sprite file
// back. A pixel is kept as its shade (0 white to 3 black) or as transparent.
#include "sprites.hpp"

#include <algorithm>

#include "png.hpp"
#include "strips.hpp"

namespace {

constexpr unsigned char transparent = 4;

// The frame's size, the whole image's when the layout gives none.
unsigned frame_width_of(const SpriteLayout& layout, unsigned width)
{
    return layout.frame_width != 0 ? layout.frame_width : width;
}
unsigned frame_height_of(const SpriteLayout& layout, unsigned height)
{
    return layout.frame_height != 0 ? layout.frame_height : height;
}

unsigned planes_of(const SpriteLayout& layout)
{
    return layout.transparency == Transparency::mask ? 3 : 2;
}

// The shade that a transparent pixel takes in the planes.
unsigned key_shade(Transparency transparency)
{
    return transparency == Transparency::key_black ? 3 : 0;
}

// Bit which (0: plane 1, 1: plane 2, 2: the mask) of a pixel.
unsigned pixel_bit(unsigned char pixel, unsigned which, const SpriteLayout& layout)
{
    if (which == 2)
        return pixel == transparent ? 1 : 0;
    const unsigned shade = pixel == transparent ? key_shade(layout.transparency) : pixel;
    const bool light_first = layout.plane1 == Plane1Holds::light;
    const bool light = (which == 0) == light_first;
    return light ? shade & 1 : shade >> 1;
}

// Eight pixels from at as one byte of a plane or the mask, the leftmost in the top bit.
unsigned char pixel_byte(const unsigned char* at, unsigned which, const SpriteLayout& layout)
{
    unsigned byte = 0;
    for (unsigned i = 0; i < 8; i++)
        byte = byte << 1 | pixel_bit(at[i], which, layout);
    return static_cast<unsigned char>(byte);
}

// Appends the frame whose top left pixel is at, stride pixels a row, in the layout's order.
void put_frame(const unsigned char* at, std::size_t stride, unsigned width, unsigned height, const SpriteLayout& layout,
               Bytes& out)
{
    const unsigned planes = planes_of(layout);
    if (!layout.interlaced) {
        for (unsigned which = 0; which < planes; which++)
            for (unsigned y = 0; y < height; y++)
                for (unsigned x = 0; x < width; x += 8)
                    out.push_back(pixel_byte(at + y * stride + x, which, layout));
        return;
    }
    const unsigned unit = interlaced_unit(layout);
    static const unsigned masked_order[3] = {2, 0, 1}, plain_order[2] = {0, 1};
    const unsigned* order = planes == 3 ? masked_order : plain_order;
    for (unsigned y = 0; y < height; y++)
        for (unsigned u = 0; u < width; u += unit)
            for (unsigned k = 0; k < planes; k++)
                for (unsigned x = u; x < u + unit; x += 8)
                    out.push_back(pixel_byte(at + y * stride + x, order[k], layout));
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
    if (width == 0 || height == 0 || width > max_frame_side || height > max_frame_side || width % 8 != 0)
        return "a frame of " + size + " pixels: frames are 1 to " + std::to_string(max_frame_side) + " x " +
               std::to_string(max_frame_side) + ", their width a multiple of 8";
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

Sprites make_sprites(std::FILE* in, const SpriteLayout& given)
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
            put_frame(at, width, fw, fh, layout, made.bytes);
        }
    };
    const auto take_row = [&](unsigned y, unsigned x0, unsigned dx, const unsigned char* rgba) {
        unsigned char* row = pixels.data() + static_cast<std::size_t>(held_row(strips, y)) * width;
        for (unsigned x = x0; x < width; x += dx) {
            const unsigned char* p = rgba + 4 * static_cast<std::size_t>(x);
            row[x] = p[3] < 128 ? transparent : static_cast<unsigned char>(shade_of(p[0], p[1], p[2], p[3]));
        }
        row_taken(strips, y, cut_strip);
    };
    made.refusal = decode_png_rows(in, check_size, take_row);
    if (made.refusal.empty())
        picture_taken(strips, cut_strip);
    if (made.refusal.empty())
        made.refusal = vanishing;
    if (!made.refusal.empty())
        made.bytes.clear();
    return made;
}

Sheet read_sprites(const unsigned char* data, std::size_t length, const SpriteLayout& layout, unsigned columns)
{
    Sheet sheet;
    if (std::string refusal = frame_refusal(layout); !refusal.empty()) {
        sheet.refusal = refusal;
        return sheet;
    }
    const unsigned fw = layout.frame_width, fh = layout.frame_height, planes = planes_of(layout);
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
    // The cells after the last frame transparent, as a transparent pixel is: white, alpha 0.
    sheet.rows.resize(2 * static_cast<std::size_t>(sheet.width) * sheet.height);
    for (std::size_t i = 0; i < sheet.rows.size(); i += 2)
        sheet.rows[i] = 255, sheet.rows[i + 1] = 0;
    const unsigned unit = layout.interlaced ? interlaced_unit(layout) : 0;
    const std::size_t row_bytes = fw / 8;
    for (std::size_t k = 0; k < frames; k++) {
        const unsigned char* frame = data + k * size;
        for (unsigned y = 0; y < fh; y++)
            for (unsigned x = 0; x < fw; x++) {
                // The byte of plane 1, plane 2 and the mask that hold the pixel, and its bit.
                std::size_t at[3];
                for (unsigned which = 0; which < planes; which++) {
                    if (!layout.interlaced) {
                        at[which] = (which * fh + y) * row_bytes + x / 8;
                    } else {
                        const unsigned place = planes == 3 ? (which + 1) % 3 : which;  // mask, plane 1, plane 2
                        at[which] = y * row_bytes * planes + (x / unit) * (unit / 8) * planes + place * (unit / 8) +
                                    (x % unit) / 8;
                    }
                }
                const unsigned bit = 0x80u >> (x % 8);
                const unsigned char first = frame[at[0]], second = frame[at[1]];
                const unsigned shade =
                    layout.plane1 == Plane1Holds::light ? shade_at(first, second, bit) : shade_at(second, first, bit);
                const bool clear = planes == 3                                      ? (frame[at[2]] & bit) != 0
                                   : layout.transparency == Transparency::key_white ? shade == 0
                                   : layout.transparency == Transparency::key_black ? shade == 3
                                                                                    : false;
                const std::size_t px = (k / across * fh + y) * sheet.width + (k % across) * fw + x;
                sheet.rows[2 * px] = static_cast<unsigned char>(clear ? 255 : 255 - 85 * shade);
                sheet.rows[2 * px + 1] = clear ? 0 : 255;
            }
    }
    return sheet;
}
