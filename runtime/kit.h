/* kit.h: the kit's 68000 runtime for calculator programs in C (m68k-linux-gnu-gcc -mcpu=68000):
   four shades of grey on the first and the second hardware, double-buffered, in step with the
   display; drawing each layout graypng writes (sprites, tile maps, bitmaps), clipped at the
   screen's edges and scrolled by the pixel; the keyboard read from its matrix. libkit.a. */
#ifndef KIT_H
#define KIT_H

#define KIT_SCREEN ((unsigned char *)0x4C00) /* the screen's memory: 128 rows of 30 bytes */
#define KIT_PLANE_BYTES 3840
#define KIT_WIDTH 240 /* the planes' size; the TI-89 shows their top left 160 x 100 */
#define KIT_HEIGHT 128

/* The calculator and its hardware, from the ROM's hardware parameter block. */
enum { KIT_TI89, KIT_TI92_PLUS, KIT_V200 };
int kit_calculator(void);
int kit_hardware(void); /* 1 or 2 */

/* Grey: two planes shown in turn, the dark one two frames of every three, so that a pixel's
   shade is light + 2 x dark (0 white to 3 black), as graypng writes the planes; plane1 says which
   of the data's planes is the light one (KIT_PLANE1_LIGHT, kit.mk's default, or _DARK). There are
   two pairs: the one shown, and the hidden one that kit_plane1 and kit_plane2 give to draw into,
   which kit_show shows from the next frame on (waiting for it), hiding the other. kit_grey_on
   returns 0, or -1 when there is no memory for the planes (15 KB); kit_grey_off puts the screen
   and the interrupt back. The operating system's own handler still runs at each interrupt. An
   address error, an illegal instruction or a division by zero with grey on puts them back too,
   before the system's handler takes the error; so does the kit's start when main returns with
   grey on. */
enum { KIT_PLANE1_LIGHT, KIT_PLANE1_DARK };
int kit_grey_on(int plane1);
void kit_grey_off(void);
unsigned char *kit_plane1(void);
unsigned char *kit_plane2(void);
void kit_show(void);
unsigned long kit_frames(void); /* frames shown since kit_grey_on, about 90 a second */
void kit_wait_frame(void);

/* A whole plane: cleared, or copied. */
void kit_clear(void *plane);
void kit_copy(void *to, const void *from);

/* A sprite sheet's frames, as graypng sprites writes them: width (a multiple of 8, up to 256)
   x height pixels each, frame after frame. Grey layouts: planes (plane 1's rows, plane 2's, then
   the mask's for KIT_MASKED; KIT_OPAQUE without one), interlaced (--layout=interlaced: each row
   in units of unit pixels, each the mask, plane 1, plane 2), keyed (no mask: the key shade,
   white or black, is transparent); black and white: one plane, and its mask with KIT_BW_MASKED.
   A mask's bit 1 keeps the background. */
enum { KIT_MASKED, KIT_OPAQUE, KIT_INTERLACED, KIT_KEY_WHITE, KIT_KEY_BLACK, KIT_BW, KIT_BW_MASKED };
struct kit_sprites {
    const unsigned char *frames;
    unsigned short width, height;
    unsigned char layout;
    unsigned char unit; /* KIT_INTERLACED: 8, 16 or 32 */
};
/* Frame number frame with its top left pixel at x, y (anywhere: what lies off the screen is not
   drawn) in the planes (plane2 unused in black and white). */
void kit_sprite(const struct kit_sprites *sheet, unsigned frame, int x, int y, unsigned char *plane1,
                unsigned char *plane2);

/* A tile map as graypng level writes it: tiles of side 16 or 8 pixels, grey (planes 2: each
   row plane 2's then plane 1's, a word or a byte each) or black and white (planes 1), and a map
   of columns x rows entries of entry bytes (1, or 2 big-endian), each a tile's number plus base. */
struct kit_map {
    const void *tiles;
    const unsigned char *cells;
    unsigned short columns, rows;
    unsigned char side, planes, entry;
    unsigned short base;
};
/* The screen the map shows with its pixel x, y at the top left (a cell past the map draws
   white), into the planes (plane2 unused in black and white). */
void kit_draw_map(const struct kit_map *map, int x, int y, unsigned char *plane1, unsigned char *plane2);

/* A BITMAP as graypng bitmap writes it (rows, columns, then the rows), its black drawn over
   the plane with its top left pixel at x, y, clipped. */
void kit_bitmap(const unsigned char *bitmap, int x, int y, unsigned char *plane);

/* The keyboard: kit_read_keys reads the keys down from the matrix (no call of the system),
   kit_key says whether one was. */
enum {
    KIT_KEY_UP,
    KIT_KEY_DOWN,
    KIT_KEY_LEFT,
    KIT_KEY_RIGHT,
    KIT_KEY_2ND,
    KIT_KEY_SHIFT,
    KIT_KEY_DIAMOND,
    KIT_KEY_ALPHA, /* the TI-89's alpha; HAND on the others */
    KIT_KEY_ESC,
    KIT_KEY_ENTER,
    KIT_KEY_A, /* to KIT_KEY_A + 25, Z; on the TI-89 the keys whose letters they are */
    KIT_KEY_SPACE = KIT_KEY_A + 26, /* not on the TI-89 */
    KIT_KEYS
};
void kit_read_keys(void);
int kit_key(int key);

/* unzx0 (unzx0.h) unpacks what squeeze packed. */

#endif
