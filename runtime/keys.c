/* keys.c: the keys a game reads, by their places in each keyboard's matrix (row, bit), as the
   TI-89's and the TI-92 Plus's and Voyage 200's keyboards wire them. */
#include "kit.h"

const unsigned char *kit_matrix(void);

#define AT(row, bit) ((row) << 3 | (bit))
#define NONE 0xFF

static const unsigned char ti89[KIT_KEYS] = {
    AT(0, 0), AT(0, 2), AT(0, 1), AT(0, 3), /* up, down, left, right */
    AT(0, 4), AT(0, 5), AT(0, 6), AT(0, 7), /* 2nd, shift, diamond, alpha */
    AT(6, 0), AT(1, 0),                     /* esc, enter */
    /* a to z: = ( ) , / | 7 8 9 * EE 4 5 6 - STO 1 2 3 T + 0 . X Y Z */
    AT(5, 4), AT(4, 4), AT(3, 4), AT(2, 4), AT(1, 4), AT(5, 3), AT(4, 3), AT(3, 3), AT(2, 3), AT(1, 3), AT(5, 2),
    AT(4, 2), AT(3, 2), AT(2, 2), AT(1, 2), AT(5, 1), AT(4, 1), AT(3, 1), AT(2, 1), AT(2, 5), AT(1, 1), AT(4, 0),
    AT(3, 0), AT(5, 5), AT(4, 5), AT(3, 5),
    NONE, /* space */
};

static const unsigned char ti92[KIT_KEYS] = {
    AT(0, 5), AT(0, 7), AT(0, 4), AT(0, 6), /* up, down, left, right */
    AT(0, 0), AT(0, 2), AT(0, 1), AT(0, 3), /* 2nd, shift, diamond, hand */
    AT(8, 6), AT(9, 1),                     /* esc, enter */
    AT(9, 2), AT(5, 1), AT(3, 1), AT(2, 2), AT(2, 3), AT(3, 2), AT(4, 2), AT(5, 2), AT(7, 3), AT(6, 2), AT(7, 2),
    AT(8, 2), AT(7, 1), AT(6, 1), AT(8, 3), AT(6, 7), AT(9, 3), AT(3, 3), AT(1, 2), AT(4, 3), AT(6, 3), AT(4, 1),
    AT(1, 3), AT(2, 1), AT(5, 3), AT(1, 1),
    AT(4, 0), /* space */
};

int kit_key(int key)
{
    static int calculator = -1;
    if (calculator < 0)
        calculator = kit_calculator();
    if (key < 0 || key >= KIT_KEYS)
        return 0;
    const unsigned char at = (calculator == KIT_TI89 ? ti89 : ti92)[key];
    return at != NONE && (kit_matrix()[at >> 3] >> (at & 7) & 1);
}
