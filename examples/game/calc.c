/* The sample game, in four shades: the ship flies over the level drawn in Tiled with the arrow
   keys, the screen following it; its coins (the map's objects) are collected and their total
   shown; the level's hidden collision layer stops the ship; ESC quits. One source for the TI-89,
   the TI-92 Plus and the Voyage 200, on either hardware (kit.h). */

#include "kit.h"
#include "unzx0.h"

extern const unsigned char world_level_til_zx0[], world_level_map_zx0[];
extern const unsigned char world_level_objects[], world_level_solid_cells[];
extern const unsigned short world_level_objects_count;
extern const unsigned char ship_sprites_bin[], coin_sprites_bin[], digits_sprites_bin[];

/* The level: 60 x 8 cells of 16 x 16 pixels (graypng level's world.level.size). */
#define COLUMNS 60
#define ROWS 8
#define LEVEL_WIDTH (COLUMNS * 16)
#define LEVEL_HEIGHT (ROWS * 16)
#define SHIP_WIDTH 32
#define SHIP_HEIGHT 24
#define START_X 40
#define START_Y 40
#define SPEED 2     /* pixels a frame */
#define MAX_COINS 32
#define RECORD 10   /* an object's x, y, width, height and value: big-endian words */

static unsigned char tiles[60 * 64]; /* the level's tile set, unpacked: at most 60 grey tiles */
static unsigned char cells[COLUMNS * ROWS];

static const struct kit_map level = {tiles, cells, COLUMNS, ROWS, 16, 2, 1, 0};
static const struct kit_sprites ship = {ship_sprites_bin, SHIP_WIDTH, SHIP_HEIGHT, KIT_MASKED, 0};
static const struct kit_sprites coin = {coin_sprites_bin, 16, 16, KIT_MASKED, 0};
static const struct kit_sprites digits = {digits_sprites_bin, 8, 8, KIT_OPAQUE, 0};

static int word(const unsigned char *at)
{
    return at[0] << 8 | at[1];
}

/* Whether the ship at x, y would leave the level or touch a solid cell. */
static int blocked(int x, int y)
{
    if (x < 0 || y < 0 || x + SHIP_WIDTH > LEVEL_WIDTH || y + SHIP_HEIGHT > LEVEL_HEIGHT)
        return 1;
    for (int row = y >> 4; row <= (y + SHIP_HEIGHT - 1) >> 4; row++)
        for (int column = x >> 4; column <= (x + SHIP_WIDTH - 1) >> 4; column++)
            if (world_level_solid_cells[(row << 6) - (row << 2) + column]) /* row * 60 */
                return 1;
    return 0;
}

static int overlaps(int x, int y, const unsigned char *object)
{
    return x < word(object) + word(object + 4) && word(object) < x + SHIP_WIDTH &&
           y < word(object + 2) + word(object + 6) && word(object + 2) < y + SHIP_HEIGHT;
}

static int clamp(int value, int low, int high)
{
    return value < low ? low : value > high ? high : value;
}

/* The total at x, y in three digits (the coins are worth 130 at most): no division, which the
   68000 program would take from the compiler's library. */
static void draw_total(int total, int x, int y, unsigned char *plane1, unsigned char *plane2)
{
    static const int powers[] = {100, 10, 1};
    for (int k = 0; k < 3; k++) {
        int digit = 0;
        for (; total >= powers[k]; total -= powers[k])
            digit++;
        kit_sprite(&digits, digit, x + 8 * k, y, plane1, plane2);
    }
}

void main(void)
{
    unzx0(world_level_til_zx0, tiles);
    unzx0(world_level_map_zx0, cells);
    static unsigned char taken[MAX_COINS];
    const int coins = world_level_objects_count < MAX_COINS ? world_level_objects_count : MAX_COINS;
    const int width = kit_calculator() == KIT_TI89 ? 160 : KIT_WIDTH;
    const int height = kit_calculator() == KIT_TI89 ? 100 : KIT_HEIGHT;
    int x = START_X, y = START_Y, total = 0;
    if (kit_grey_on(KIT_PLANE1_LIGHT) != 0)
        return;
    unsigned long last = kit_frames();
    for (;;) {
        kit_read_keys();
        if (kit_key(KIT_KEY_ESC))
            break;
        /* The ship moves by the frames gone since the last picture, however long it took. */
        const unsigned long now = kit_frames();
        int steps = SPEED * (now - last > 4 ? 4 : (int)(now - last));
        last = now;
        const int dx = kit_key(KIT_KEY_RIGHT) - kit_key(KIT_KEY_LEFT);
        const int dy = kit_key(KIT_KEY_DOWN) - kit_key(KIT_KEY_UP);
        for (; steps > 0; steps--) {
            if (dx && !blocked(x + dx, y))
                x += dx;
            if (dy && !blocked(x, y + dy))
                y += dy;
            for (int k = 0; k < coins; k++)
                if (!taken[k] && overlaps(x, y, world_level_objects + RECORD * k)) {
                    taken[k] = 1;
                    total += word(world_level_objects + RECORD * k + 8);
                }
        }
        /* The screen follows the ship, as far as the level goes. */
        const int left = clamp(x + SHIP_WIDTH / 2 - width / 2, 0, LEVEL_WIDTH - width);
        const int top = clamp(y + SHIP_HEIGHT / 2 - height / 2, 0, LEVEL_HEIGHT - height);
        unsigned char *const plane1 = kit_plane1(), *const plane2 = kit_plane2();
        kit_draw_map(&level, left, top, plane1, plane2);
        for (int k = 0; k < coins; k++)
            if (!taken[k]) {
                const unsigned char *const object = world_level_objects + RECORD * k;
                kit_sprite(&coin, 0, word(object) - left, word(object + 2) - top, plane1, plane2);
            }
        /* Its engine runs while it flies: still, it shows its first frame. */
        kit_sprite(&ship, dx || dy ? (now >> 3) & 3 : 0, x - left, y - top, plane1, plane2);
        draw_total(total, 2, 2, plane1, plane2);
        kit_show();
    }
    kit_grey_off();
}
