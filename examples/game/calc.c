/* The sample game as a calculator program (kit-start.s calls main): the level unpacked, its first
   screen drawn with the ship's second frame over it, one plane straight into the screen's memory
   and the other into a buffer, then a key awaited. SCREEN_PLANE (1 or 2, set when it is built)
   says which plane the screen shows, FIRST_COLUMN the map's column at its left edge. */

#ifndef SCREEN_PLANE
#define SCREEN_PLANE 1
#endif
#ifndef FIRST_COLUMN
#define FIRST_COLUMN 0
#endif

#define SCREEN ((unsigned char *)0x4C00) /* 128 rows of 30 bytes, on every model */

extern const unsigned char world_level_til_zx0[], world_level_map_zx0[], ship_sprites_bin[];
unsigned long unpack_level(const void *packed_tiles, const void *packed_map, void *tiles, unsigned char *map);
void draw_screen(const unsigned short *tiles, const unsigned char *map, unsigned long map_columns,
                 unsigned long first, unsigned short *plane1, unsigned short *plane2);
void draw_sprite(const unsigned char *frame, unsigned long width, unsigned long height, unsigned long unit,
                 unsigned long x, unsigned long y, unsigned char *plane1, unsigned char *plane2);

/* At most 256 tiles (one-byte entries) and the level's 60 x 8 map. */
static unsigned short tiles[256 * 32];
static unsigned char map[60 * 8];
static unsigned short other_plane[128 * 15];

/* The operating system's ngetchx, through its table of calls (its address at 0xC8): waits for a
   key and returns it. */
static short wait_for_key(void)
{
    short (*const *calls)(void);
    __asm__("move.l 0xC8.w,%0" : "=a"(calls));
    return calls[0x51]();
}

void main(void)
{
    unsigned short *shown = (unsigned short *)SCREEN;
    unsigned short *plane1 = SCREEN_PLANE == 1 ? shown : other_plane;
    unsigned short *plane2 = SCREEN_PLANE == 1 ? other_plane : shown;
    unpack_level(world_level_til_zx0, world_level_map_zx0, tiles, map);
    draw_screen(tiles, map, 60, FIRST_COLUMN, plane1, plane2);
    draw_sprite(ship_sprites_bin + 288, 32, 24, 0, 101, 50, (unsigned char *)plane1, (unsigned char *)plane2);
    wait_for_key();
}
