/* The sample game's drawing, for the 68000 (m68k-linux-gnu-gcc -mcpu=68000): the level's tiles
   and map unpacked by the kit's unzx0, a screen of 16 x 16 tiles from the map, and masked sprite
   frames over it, into two 240 x 128 planes of 30-byte rows; and the same in black and white,
   into one plane, with 8 x 8 tiles too. The tiles are read and the planes written a word at a time
   at even addresses (8 x 8 tiles a byte); a sprite, which may stand at any x, a byte at a time.
   They call nothing else: the 68000 multiplies only 16 bits. */

#include "unzx0.h"

#define ROW_BYTES 30
#define ROW_WORDS 15
#define TILES_ACROSS 15
#define TILES_DOWN 8

/* The level's tile set and map, packed by squeeze, unpacked into tiles (an even address) and map.
   Returns the map's length. */
unsigned long unpack_level(const void *packed_tiles, const void *packed_map, void *tiles, unsigned char *map)
{
    unzx0(packed_tiles, tiles);
    return (unsigned long)((unsigned char *)unzx0(packed_map, map) - map);
}

/* The screen whose left edge is column first of a map of map_columns one-byte entries a row: each
   place the tile its entry names, each tile 16 rows of plane 2's word and plane 1's. */
void draw_screen(const unsigned short *tiles, const unsigned char *map, unsigned long map_columns,
                 unsigned long first, unsigned short *plane1, unsigned short *plane2)
{
    const unsigned char *entries = map + first;
    unsigned long at = 0; /* the word of the tile row's top row in each plane */
    int ty, tx, r;
    for (ty = 0; ty < TILES_DOWN; ty++) {
        for (tx = 0; tx < TILES_ACROSS; tx++) {
            const unsigned short *tile = tiles + ((unsigned long)entries[tx] << 5);
            unsigned long word = at + tx;
            for (r = 0; r < 16; r++) {
                plane2[word] = tile[0];
                plane1[word] = tile[1];
                tile += 2;
                word += ROW_WORDS;
            }
        }
        entries += map_columns;
        at += 16 * ROW_WORDS;
    }
}

/* a x b for factors of 16 bits: the 68000's mulu.w (the compiler would call a routine of 32). */
static unsigned long times(unsigned long a, unsigned long b)
{
    unsigned long product = a & 0xFFFF;
    __asm__("mulu.w %1,%0" : "+d"(product) : "d"((unsigned short)b));
    return product;
}

/* One byte of a sprite's row put at pixel x of a plane row: the background kept where the mask's
   bits are 1, the plane's bits in elsewhere. */
static void put_byte(unsigned char *row, unsigned long x, unsigned mask, unsigned bits)
{
    unsigned char *at = row + (x >> 3);
    const unsigned shift = x & 7;
    at[0] = (unsigned char)((at[0] & ((mask >> shift) | (0xFF00u >> shift))) | (bits >> shift));
    if (shift != 0)
        at[1] = (unsigned char)((at[1] & ((mask << (8 - shift)) | (0xFFu >> shift))) | (bits << (8 - shift)));
}

/* A masked frame of width (a multiple of 8) x height pixels with its top left pixel at x, y; it
   must lie on the screen. unit 0: the frame is plane 1's rows, plane 2's, then the mask's; else
   it is interlaced: each row's units of unit pixels, each the mask, plane 1, then plane 2. */
void draw_sprite(const unsigned char *frame, unsigned long width, unsigned long height, unsigned long unit,
                 unsigned long x, unsigned long y, unsigned char *plane1, unsigned char *plane2)
{
    const unsigned long row_bytes = width >> 3;
    const unsigned long plane_bytes = times(row_bytes, height);
    const unsigned long top = times(y, ROW_BYTES);
    unsigned char *row1 = plane1 + top, *row2 = plane2 + top;
    const unsigned char *source = frame;
    unsigned long r, b;
    for (r = 0; r < height; r++) {
        if (unit == 0) {
            for (b = 0; b < row_bytes; b++) {
                const unsigned mask = source[2 * plane_bytes + b];
                put_byte(row1, x + 8 * b, mask, source[b]);
                put_byte(row2, x + 8 * b, mask, source[plane_bytes + b]);
            }
            source += row_bytes;
        } else {
            const unsigned long unit_bytes = unit >> 3;
            unsigned long px = x;
            for (b = 0; b < row_bytes; b += unit_bytes) {
                unsigned long k;
                for (k = 0; k < unit_bytes; k++, px += 8) {
                    const unsigned mask = source[k];
                    put_byte(row1, px, mask, source[unit_bytes + k]);
                    put_byte(row2, px, mask, source[2 * unit_bytes + k]);
                }
                source += 3 * unit_bytes;
            }
        }
        row1 += ROW_BYTES;
        row2 += ROW_BYTES;
    }
}

/* A black-and-white masked frame (the sprite's rows, then the mask's, 1 where the background
   stays) of width (a multiple of 8) x height pixels at x, y in one plane: the background kept
   under the mask, then the sprite's black put in, as Sprite8/16/32 draw it with SPRT_AND, then
   SPRT_OR. It must lie on the screen. */
void draw_sprite_bw(const unsigned char *frame, unsigned long width, unsigned long height, unsigned long x,
                    unsigned long y, unsigned char *plane)
{
    const unsigned long row_bytes = width >> 3;
    const unsigned long plane_bytes = times(row_bytes, height);
    unsigned char *row = plane + times(y, ROW_BYTES);
    unsigned long r, b;
    for (r = 0; r < height; r++) {
        for (b = 0; b < row_bytes; b++)
            put_byte(row, x + 8 * b, frame[plane_bytes + b], frame[b]);
        frame += row_bytes;
        row += ROW_BYTES;
    }
}

/* A black-and-white screen from the map, as draw_screen draws a grey one, of tiles side pixels
   a side: 16 (16 words each, DrawTiles16B's) or 8 (8 bytes each, DrawTiles8B's). */
void draw_screen_bw(const unsigned char *tiles, const unsigned char *map, unsigned long map_columns,
                    unsigned long first, unsigned long side, unsigned char *plane)
{
    const unsigned char *entries = map + first;
    const int across = side == 16 ? TILES_ACROSS : 2 * TILES_ACROSS, down = side == 16 ? TILES_DOWN : 2 * TILES_DOWN;
    int ty, tx, r;
    for (ty = 0; ty < down; ty++) {
        unsigned char *top = plane + times(times(ty, side), ROW_BYTES);
        for (tx = 0; tx < across; tx++) {
            if (side == 16) {
                const unsigned short *tile = (const unsigned short *)tiles + ((unsigned long)entries[tx] << 4);
                unsigned short *word = (unsigned short *)top + tx;
                for (r = 0; r < 16; r++, word += ROW_WORDS)
                    *word = tile[r];
            } else {
                const unsigned char *tile = tiles + ((unsigned long)entries[tx] << 3);
                unsigned char *byte = top + tx;
                for (r = 0; r < 8; r++, byte += ROW_BYTES)
                    *byte = tile[r];
            }
        }
        entries += map_columns;
    }
}

/* A grey screen of 8 x 8 tiles, 16 bytes each, each row plane 2's byte then plane 1's (as
   DrawGrayTiles8B takes them). */
void draw_screen_gray8(const unsigned char *tiles, const unsigned char *map, unsigned long map_columns,
                       unsigned long first, unsigned char *plane1, unsigned char *plane2)
{
    const unsigned char *entries = map + first;
    unsigned long at = 0;
    int ty, tx, r;
    for (ty = 0; ty < 2 * TILES_DOWN; ty++) {
        for (tx = 0; tx < 2 * TILES_ACROSS; tx++) {
            const unsigned char *tile = tiles + ((unsigned long)entries[tx] << 4);
            unsigned long byte = at + tx;
            for (r = 0; r < 8; r++, byte += ROW_BYTES, tile += 2) {
                plane2[byte] = tile[0];
                plane1[byte] = tile[1];
            }
        }
        entries += map_columns;
        at += 8 * ROW_BYTES;
    }
}
