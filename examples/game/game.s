* The sample game's data, as the kit's rules make it: each file's bytes between its label and
* its end, and its size beside them; the level's tiles and map packed, for unzx0 to unpack.
* The calculator program (calc.c) takes the level, its objects (and their number) and cells
* and the sheets by their labels.
 .text
 .include "ship.spr.dc.s"
 .include "coin.spr.dc.s"
 .include "ship.sprites.bin.dc.s"
 .include "coin.sprites.bin.dc.s"
 .include "digits.sprites.bin.dc.s"
 .include "heart.sprites.bin.dc.s"
 .include "room.screen.til.dc.s"
 .include "room.screen.map.dc.s"
 .include "world.level.til.zx0.dc.s"
 .include "world.level.map.zx0.dc.s"
 .include "world.level.objects.dc.s"
* The number of objects: a record is 5 words (x, y, width, height and the value).
 .globl world_level_objects_count
 .even
world_level_objects_count:
 dc.w world_level_objects_size/10
 .include "world.level.solid.cells.dc.s"
 .include "speeds.dat.dc.s"
