* The sample game's data, as the kit's rules make it: each file's bytes between its label and
* its end, and its size beside them.
 .text
start:
 lea ship_spr,%a0
 lea world_level_map,%a1
 move.l #world_level_map_size,%d0
 rts
 .include "ship.spr.dc.s"
 .include "coin.spr.dc.s"
 .include "ship.sprites.bin.dc.s"
 .include "room.screen.til.dc.s"
 .include "room.screen.map.dc.s"
 .include "world.level.til.dc.s"
 .include "world.level.map.dc.s"
 .include "speeds.dat.dc.s"
