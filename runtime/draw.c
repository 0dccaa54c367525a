/* draw.c: the runtime's drawing into 240 x 128 planes of 30-byte rows: whole planes, sprites of
   every layout graypng writes at any place (what lies off the screen cut away), bitmaps, and
   tile maps scrolled by the pixel, each row gathered from its tiles and shifted into place by
   kit_shift_row (scroll.s). The 68000 multiplies only 16 bits: no product here is wider. */
#include "kit.h"

#define ROW_BYTES 30

/* Row by row, a row's words at even addresses (a 68000 takes a word nowhere else). */
void kit_shift_row(const unsigned short *from, unsigned short *to, unsigned shift);

void kit_clear(void *plane)
{
    unsigned long *at = plane;
    int k;
    for (k = 0; k < KIT_PLANE_BYTES / 16; k++) {
        at[0] = 0;
        at[1] = 0;
        at[2] = 0;
        at[3] = 0;
        at += 4;
    }
}

void kit_copy(void *to, const void *from)
{
    unsigned long *t = to;
    const unsigned long *f = from;
    int k;
    for (k = 0; k < KIT_PLANE_BYTES / 16; k++) {
        t[0] = f[0];
        t[1] = f[1];
        t[2] = f[2];
        t[3] = f[3];
        t += 4;
        f += 4;
    }
}

static unsigned long times(unsigned long a, unsigned long b)
{
    unsigned long product = a & 0xFFFF;
    __asm__("mulu.w %1,%0" : "+d"(product) : "d"((unsigned short)b));
    return product;
}

/* Eight pixels of a row at x (from -7 to 239): the background kept where keep has 1s, bits put
   in elsewhere; what falls off the row is not drawn. */
static void put(unsigned char *row, int x, unsigned keep, unsigned bits)
{
    const int at = x >> 3; /* the 68000's shifts of a negative x round down */
    const unsigned shift = (unsigned)x & 7;
    const unsigned draw = (~keep & 0xFF) << 8 >> shift, put_bits = (bits & 0xFF) << 8 >> shift;
    if (at >= 0)
        row[at] = (unsigned char)((row[at] & ~(draw >> 8)) | (put_bits >> 8));
    if (shift != 0 && at + 1 < ROW_BYTES)
        row[at + 1] = (unsigned char)((row[at + 1] & ~draw) | put_bits);
}

/* A masked grey frame a whole number of words wide and wholly on the screen, in scroll.s. */
void kit_masked_words(const unsigned char *frame, unsigned words, unsigned height, unsigned x, unsigned y,
                      unsigned char *plane1, unsigned char *plane2);

void kit_sprite(const struct kit_sprites *sheet, unsigned frame, int x, int y, unsigned char *plane1,
                unsigned char *plane2)
{
    const unsigned row_bytes = sheet->width >> 3, height = sheet->height, layout = sheet->layout;
    const int grey = layout < KIT_BW;
    const unsigned masks = layout == KIT_MASKED || layout == KIT_INTERLACED || layout == KIT_BW_MASKED;
    const unsigned long plane_bytes = times(row_bytes, height);
    const unsigned char *f = sheet->frames + times(frame, times(plane_bytes, (grey ? 2 : 1) + masks));
    const unsigned unit = layout == KIT_INTERLACED ? (unsigned)sheet->unit >> 3 : row_bytes;
    int r0 = 0, r1 = (int)height, b0 = 0, b1 = (int)row_bytes;
    unsigned long top;
    int r;
    /* The rows and bytes that reach the screen. */
    if (y < 0)
        r0 = -y;
    if (y + r1 > KIT_HEIGHT)
        r1 = KIT_HEIGHT - y;
    if (x < 0)
        b0 = (-x) >> 3;
    if (x + 8 * b1 > KIT_WIDTH + 7)
        b1 = (KIT_WIDTH + 7 - x) >> 3;
    if (r0 >= r1 || b0 >= b1)
        return;
    if (layout == KIT_MASKED && (sheet->width & 15) == 0 && x >= 0 && y >= 0 && x + (int)sheet->width <= KIT_WIDTH &&
        y + (int)height <= KIT_HEIGHT) {
        kit_masked_words(f, sheet->width >> 4, height, (unsigned)x, (unsigned)y, plane1, plane2);
        return;
    }
    top = times((unsigned long)(y + r0), ROW_BYTES);
    for (r = r0; r < r1; r++, top += ROW_BYTES) {
        const unsigned long row = times((unsigned long)r, row_bytes);
        int b;
        for (b = b0; b < b1; b++) {
            unsigned p1, p2 = 0, keep = 0;
            const int px = x + 8 * b;
            if (layout == KIT_INTERLACED) {
                /* the unit's mask, plane 1, plane 2 */
                const unsigned units = unit == 4 ? 2 : unit == 2 ? 1 : 0; /* log2 of the unit's bytes */
                const unsigned long at = times(row, 3) + times((unsigned)b >> units, 3 * unit) + ((unsigned)b & (unit - 1));
                keep = f[at];
                p1 = f[at + unit];
                p2 = f[at + 2 * unit];
            } else {
                p1 = f[row + b];
                if (grey)
                    p2 = f[plane_bytes + row + b];
                if (masks)
                    keep = f[(grey ? 2 * plane_bytes : plane_bytes) + row + b];
            }
            if (layout == KIT_KEY_WHITE)
                keep = ~(p1 | p2) & 0xFF;
            else if (layout == KIT_KEY_BLACK)
                keep = p1 & p2;
            put(plane1 + top, px, keep, p1 & ~keep);
            if (grey)
                put(plane2 + top, px, keep, p2 & ~keep);
        }
    }
}

void kit_bitmap(const unsigned char *bitmap, int x, int y, unsigned char *plane)
{
    const int rows = bitmap[0] << 8 | bitmap[1], columns = bitmap[2] << 8 | bitmap[3];
    const int row_bytes = (columns + 7) >> 3;
    const unsigned char *row = bitmap + 4;
    int r, b;
    for (r = 0; r < rows; r++, row += row_bytes) {
        if (y + r < 0 || y + r >= KIT_HEIGHT)
            continue;
        for (b = 0; b < row_bytes; b++)
            if (x + 8 * b > -8 && x + 8 * b < KIT_WIDTH)
                put(plane + times((unsigned long)(y + r), ROW_BYTES), x + 8 * b, ~row[b] & 0xFF, row[b]);
    }
}

/* A map's tile for a cell, or 0 for a cell past the map. */
static const unsigned char *tile_of(const struct kit_map *m, int column, int row, unsigned tile_bytes)
{
    unsigned long cell;
    unsigned entry;
    if (column < 0 || row < 0 || column >= m->columns || row >= m->rows)
        return 0;
    cell = times((unsigned long)row, m->columns) + (unsigned long)column;
    entry = m->entry == 2 ? (unsigned)(m->cells[2 * cell] << 8 | m->cells[2 * cell + 1]) : m->cells[cell];
    return (const unsigned char *)m->tiles + times(entry - m->base, tile_bytes);
}

/* Rows of a map of 16 x 16 tiles, in scroll.s. */
void kit_map_rows(const unsigned char **tiles, unsigned rows, unsigned shift, unsigned step, unsigned short *plane1,
                  unsigned short *plane2);

/* A tile of white, for the cells past the map. */
static const unsigned short white[32];

/* A map of 16 x 16 tiles: for each band of rows that one row of tiles covers, the tiles the
   band's first row starts in, and kit_map_rows. */
static void draw_map16(const struct kit_map *m, int x, int y, unsigned char *plane1, unsigned char *plane2)
{
    const unsigned grey = m->planes == 2, step = grey ? 4 : 2, tile_bytes = grey ? 64 : 32;
    const unsigned char *tiles[16];
    const int first = x >> 4;
    unsigned r = 0, c;
    while (r < KIT_HEIGHT) {
        const int py = y + (int)r, row = py >> 4;
        const unsigned in_tile = (unsigned)py & 15, band = 16 - in_tile < KIT_HEIGHT - r ? 16 - in_tile : KIT_HEIGHT - r;
        for (c = 0; c < 16; c++) {
            const unsigned char *t = tile_of(m, first + (int)c, row, tile_bytes);
            tiles[c] = (t != 0 ? t : (const unsigned char *)white) + times(in_tile, step);
        }
        kit_map_rows(tiles, band, (unsigned)x & 15, step, (unsigned short *)(plane1 + times(r, ROW_BYTES)),
                     (unsigned short *)(plane2 + times(r, ROW_BYTES)));
        r += band;
    }
}

/* A map of 8 x 8 tiles: each row gathered from its 31 tiles, a byte each (a grey tile's row is
   plane 2's byte, then plane 1's), then shifted into place by kit_shift_row. */
static void draw_map8(const struct kit_map *m, int x, int y, unsigned char *plane1, unsigned char *plane2)
{
    const unsigned grey = m->planes == 2, step = grey ? 2 : 1, tile_bytes = grey ? 16 : 8;
    const int first = x >> 3; /* rounded down, as the 68000's arithmetic shift does */
    unsigned short gathered[2][16];
    const unsigned char *tiles[31];
    int map_row = -0x7FFF;
    unsigned r, c;
    for (r = 0; r < KIT_HEIGHT; r++) {
        const int py = y + (int)r, row = py >> 3;
        const unsigned in_tile = times((unsigned)py & 7, step);
        unsigned char *g1 = (unsigned char *)gathered[0], *g2 = (unsigned char *)gathered[1];
        if (row != map_row) {
            for (c = 0; c < 31; c++) {
                const unsigned char *t = tile_of(m, first + (int)c, row, tile_bytes);
                tiles[c] = t != 0 ? t : (const unsigned char *)white;
            }
            map_row = row;
        }
        for (c = 0; c < 31; c++) {
            const unsigned char *t = tiles[c] + in_tile;
            if (grey) {
                *g1++ = t[1];
                *g2++ = t[0];
            } else {
                *g1++ = t[0];
            }
        }
        *g1 = *g2 = 0; /* the word's last byte, not shown */
        kit_shift_row(gathered[0], (unsigned short *)(plane1 + times(r, ROW_BYTES)), (unsigned)x & 7);
        if (grey)
            kit_shift_row(gathered[1], (unsigned short *)(plane2 + times(r, ROW_BYTES)), (unsigned)x & 7);
    }
}

void kit_draw_map(const struct kit_map *m, int x, int y, unsigned char *plane1, unsigned char *plane2)
{
    if (m->side == 16)
        draw_map16(m, x, y, plane1, plane2);
    else
        draw_map8(m, x, y, plane1, plane2);
}
