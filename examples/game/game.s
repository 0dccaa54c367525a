* The sample game's data, as the kit's rules make it: each file's bytes between its label and
* its end, and its size beside them; the level's tiles and map packed, for unzx0 to unpack.
* The calculator program (calc.c) takes the level and the ship's frames by their labels.
 .globl world_level_til_zx0, world_level_map_zx0, ship_sprites_bin
 .text
start:
 lea ship_spr,%a0
 lea world_level_map_zx0,%a1
 move.l #world_level_map_zx0_size,%d0
 rts
 .include "ship.spr.dc.s"
 .include "coin.spr.dc.s"
 .include "ship.sprites.bin.dc.s"
 .include "heart.sprites.bin.dc.s"
 .include "room.screen.til.dc.s"
 .include "room.screen.map.dc.s"
 .include "world.level.til.zx0.dc.s"
 .include "world.level.map.zx0.dc.s"
 .include "speeds.dat.dc.s"
