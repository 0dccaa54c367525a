# kit.mk: GNU make rules for the TI-92 build kit, from drawings and data to what a 68000 program
# includes and what the link software sends. Include it from a project's Makefile:
#     include /usr/share/ti92-kit/kit.mk      (installed; or make/kit.mk of the source tree)
# then name the outputs you want; the suffixes say what each is made from (README, "kit.mk").

# Grouped targets (&:) came with GNU make 4.3: an older make would run a two-output command twice.
# The version is compared by its numbers: 4.10 is later than 4.3.
kit_make_version := $(subst ., ,$(MAKE_VERSION))
ifneq ($(filter 0 1 2 3,$(word 1,$(kit_make_version)))$(and $(filter 4,$(word 1,$(kit_make_version))),$(filter 0 1 2,$(word 2,$(kit_make_version)))),)
$(error kit.mk needs GNU make 4.3 or later; this is GNU make $(MAKE_VERSION))
endif

# The including Makefile's first target stays its default goal.
kit_default_goal := $(.DEFAULT_GOAL)
# This file's folder, while make reads it.
kit_dir := $(dir $(lastword $(MAKEFILE_LIST)))

# A file name as one word for the shell, whatever it holds: spaces, quotes, $ or *.
kit_quote = '$(subst ','\'',$(1))'

# Where the programs are: a folder (any name), or empty for the PATH.
KIT_BIN ?=
kit_program = $(if $(KIT_BIN),$(call kit_quote,$(KIT_BIN))/)$(1)
# A program is looked for once, as the first rule that runs it is about to start: one that is
# missing stops make there, saying where it looked and how to point it at the programs.
kit_found = $(shell if [ -n $(call kit_quote,$(KIT_BIN)) ]; then [ -x $(call kit_quote,$(KIT_BIN)/$(1)) ]; \
    else command -v $(1); fi >/dev/null 2>&1 && echo found)
kit_where = $(if $(KIT_BIN),in KIT_BIN ($(KIT_BIN)),on the PATH)
kit_source_tree = $(wildcard $(kit_dir)../Makefile)
kit_missing = $(error kit.mk: $(1) is not $(kit_where): set KIT_BIN to the folder of the kit's programs \
    (make KIT_BIN=/path/to/bin) or install the kit$(if $(kit_source_tree),; `make demo` at the top of the kit's \
    source tree builds them in build/demo/bin))
kit_need = $(if $(kit_checked_$(1)),,$(eval kit_checked_$(1) := $(or $(call kit_found,$(1)),$(call \
    kit_missing,$(1)))))$(call kit_program,$(1))
VARPAK ?= $(call kit_need,varpak)
PELBRIX ?= $(call kit_need,pelbrix)
TESSOR ?= $(call kit_need,tessor)
GENERATE ?= $(call kit_need,generate)
GRAYPNG ?= $(call kit_need,graypng)
SQUEEZE ?= $(call kit_need,squeeze)
PROGPAK ?= $(call kit_need,progpak)

# The folder of unzx0.s and unzx0.h, the 68000 routine that unpacks FILE.zx0 and its C header:
# kit.mk's own where it is installed, squeeze/ beside it in the kit's source tree.
KIT_UNZX0_DIR ?= $(patsubst %/,%,$(dir $(firstword $(wildcard $(kit_dir)unzx0.s $(kit_dir)../squeeze/unzx0.s))))

# graypng's plane order (light or dark) and a level's map entries: 1 or 2 bytes, from a base.
KIT_PLANE1 ?= light
KIT_MAP_ENTRY ?= 1
KIT_MAP_BASE ?= 0
# Black and white (1) or grey (2) sprites and level tiles, a level's tiles 16 or 8 pixels a side,
# and how more shades than the planes hold are taken to them: none (the nearest), ordered (an 8 x 8
# map, still when a level scrolls) or diffusion (the nearest in tone; for pictures). Set them per
# target (hero.sprites.bin: KIT_PLANES = 1), for a level's previews too, or for the whole folder.
KIT_PLANES ?= 2
KIT_TILE ?= 16
KIT_DITHER ?= none
# A level's tile set may start from another's: set it for the level's targets, with that tile
# file as a prerequisite (world.level.til world.level.map: KIT_TILES_FROM = room.screen.til).
KIT_TILES_FROM ?=
# Any value: generate's labels are global (xdef) for other files to use.
KIT_GLOBAL ?=
# A sprite sheet's frames and layout, set per target (ship.sprites.bin: KIT_SPRITES = --frame=32x24
# --mask); and the size of a data file's records, which then each get a label (KIT_RECORD = 288).
KIT_SPRITES ?=
KIT_RECORD ?=

# A step that fails leaves nothing that a later run would take as done; every step's output, the
# two-plane images and big sprites between PNG and source among them, is kept.
.DELETE_ON_ERROR:
.SECONDARY:

# Sprites: NAME.sprite.png -> NAME.sprite.bin (two-plane image) -> NAME.spr (big sprite).
%.sprite.bin: %.sprite.png
	$(GRAYPNG) import --plane1=$(KIT_PLANE1) --dither=$(KIT_DITHER) $(call kit_quote,$<) $(call kit_quote,$@)
%.spr: %.sprite.bin
	$(PELBRIX) $(call kit_quote,$<) $(call kit_quote,$@)

# Masked or keyed sprite frames: NAME.sprites.png -> NAME.sprites.bin, laid out as KIT_SPRITES says.
# The options it was cut with, its frame among them (the whole PNG, bytes 16-23, without
# --frame), go in NAME.sprites.bin.options for its preview: make gives a target's own variables to
# that target alone.
%.sprites.bin: %.sprites.png
	$(GRAYPNG) sprites --plane1=$(KIT_PLANE1) --planes=$(KIT_PLANES) --dither=$(KIT_DITHER) $(KIT_SPRITES) \
	    $(call kit_quote,$<) $(call kit_quote,$@)
	echo $(call kit_quote,--plane1=$(KIT_PLANE1) --planes=$(KIT_PLANES) $(strip $(KIT_SPRITES))) $(if $(filter --frame=%,$(KIT_SPRITES)),,\
	    $$(od -An -tu1 -j16 -N8 $(call kit_quote,$<) | awk '{ printf "--frame=%dx%d", \
	    $$1 * 16777216 + $$2 * 65536 + $$3 * 256 + $$4, $$5 * 16777216 + $$6 * 65536 + $$7 * 256 + $$8 }')) \
	    > $(call kit_quote,$@.options)

# A 240 x 128 screen: NAME.screen.png -> NAME.screen.bin -> NAME.screen.til and NAME.screen.map.
%.screen.bin: %.screen.png
	$(GRAYPNG) import --plane1=$(KIT_PLANE1) --dither=$(KIT_DITHER) $(call kit_quote,$<) $(call kit_quote,$@)
%.screen.til %.screen.map &: %.screen.bin
	$(TESSOR) --map $(call kit_quote,$*.screen.map) $(call kit_quote,$<) $(call kit_quote,$*.screen.til)

# A level of any size: NAME.level.png -> NAME.level.til and NAME.level.map.
%.level.til %.level.map &: %.level.png
	$(kit_level) --dither=$(KIT_DITHER) $(call kit_quote,$<) $(call kit_quote,$*.level.til) $(call kit_quote,$*.level.map)

# A level drawn in Tiled: NAME.level.tmx or NAME.level.tmj -> NAME.level.til and NAME.level.map;
# and from the same map NAME.level.objects (each object's x, y, width and height, then its
# KIT_OBJECT_FIELDS properties, as 16-bit words) and NAME.level.PROPERTY.cells (a byte a cell: the
# tile property PROPERTY, a collision map, say). Each run writes FILE.d, every file the map was
# made of, which make reads back: an edited tileset or its picture remakes what was made from it.
# The objects and the cells are made apart from the level, its own tiles thrown away.
kit_shape = --planes=$(KIT_PLANES) --tile=$(KIT_TILE)
kit_level = $(GRAYPNG) level --plane1=$(KIT_PLANE1) $(kit_shape) --map-entry=$(KIT_MAP_ENTRY) --map-base=$(KIT_MAP_BASE) \
    $(if $(KIT_TILES_FROM),$(call kit_quote,--tiles-from=$(KIT_TILES_FROM)))
kit_tiled_level = $(kit_level) --deps=$(call kit_quote,$*.level.d) $(call kit_quote,$<) $(call kit_quote,$*.level.til) \
    $(call kit_quote,$*.level.map)
kit_tiled_extra = $(GRAYPNG) level --map-entry=2 --deps=$(call kit_quote,$@.d) $(1) $(call kit_quote,$<) \
    $(call kit_quote,$@.til) $(call kit_quote,$@.map) && rm -f $(call kit_quote,$@.til) $(call kit_quote,$@.map)
%.level.til %.level.map &: %.level.tmx
	$(kit_tiled_level)
%.level.til %.level.map &: %.level.tmj
	$(kit_tiled_level)
KIT_OBJECT_FIELDS ?=
%.level.objects: %.level.tmx
	$(call kit_tiled_extra,$(call kit_quote,--objects=$@) $(foreach f,$(KIT_OBJECT_FIELDS),$(call kit_quote,--object-field=$(f))))
%.level.objects: %.level.tmj
	$(call kit_tiled_extra,$(call kit_quote,--objects=$@) $(foreach f,$(KIT_OBJECT_FIELDS),$(call kit_quote,--object-field=$(f))))
# The map of NAME.level.PROPERTY.cells is NAME.level.tmx, or .tmj: found from the target's name
# when make looks for its prerequisites (a second expansion, for this rule and any after it).
.SECONDEXPANSION:
%.cells: $$(firstword $$(wildcard $$(basename $$*).tmx $$(basename $$*).tmj) $$(basename $$*).tmx)
	$(call kit_tiled_extra,$(call kit_quote,--property=$(patsubst .%,%,$(suffix $*)):$@))
-include $(wildcard *.level.d *.level.objects.d *.cells.d)

# The calculator's own pictures, black and white, up to 240 x 128 (the TI-89's screen is 160 x
# 100): NAME.bitmap.png -> NAME.bitmap.bin (a BITMAP, as BitmapPut draws it), and NAME.pic.png ->
# NAME.pic.92i, .89i, .9xi, .v2i (a picture variable named NAME, for each calculator).
%.bitmap.bin: %.bitmap.png
	$(GRAYPNG) bitmap --dither=$(KIT_DITHER) $(call kit_quote,$<) $(call kit_quote,$@)
kit_pic = $(GRAYPNG) pic --dither=$(KIT_DITHER) $(call kit_quote,$<) $(call kit_quote,$@)
%.pic.92i: %.pic.png
	$(kit_pic)
%.pic.89i: %.pic.png
	$(kit_pic)
%.pic.9xi: %.pic.png
	$(kit_pic)
%.pic.v2i: %.pic.png
	$(kit_pic)

# Any file as data: FILE.dc.s (assembler, labelled with the name generate gives the file) and
# FILE.dc.c (a C array, named alike).
%.dc.s: %
	$(GENERATE) --named $(if $(KIT_GLOBAL),--global) $(if $(KIT_RECORD),--record=$(KIT_RECORD)) \
	    $(call kit_quote,$<) $(call kit_quote,$@)
%.dc.c: %
	$(GENERATE) --c $(if $(KIT_RECORD),--record=$(KIT_RECORD)) $(call kit_quote,$<) $(call kit_quote,$@)

# Any file packed as a ZX0 stream, for unzx0 to unpack on the calculator: FILE.zx0 (and so
# FILE.zx0.dc.s, the stream as data).
%.zx0: %
	$(SQUEEZE) $(call kit_quote,$<) $(call kit_quote,$@)

# Calculator programs: NAME.elf -> NAME.89z (TI-89), NAME.9xz (TI-92 Plus), NAME.v2z (Voyage 200).
# KIT_LINK links a program's objects as progpak takes them (one section from address 0, its
# relocations kept), and kit-start.o, from kit-start.s, is the start of a program that owns the
# screen: link it first. Both files are in KIT_PROGRAM_DIR: beside kit.mk where it is installed,
# progpak/ in the kit's source tree.
KIT_PROGRAM_DIR ?= $(patsubst %/,%,$(dir $(firstword $(wildcard $(kit_dir)kit-program.ld \
    $(kit_dir)../progpak/kit-program.ld))))
KIT_LINK ?= m68k-linux-gnu-ld -q -z noexecstack -T $(call kit_quote,$(KIT_PROGRAM_DIR)/kit-program.ld)
%.89z: %.elf
	$(PROGPAK) $(call kit_quote,$<) $(call kit_quote,$@)
%.9xz: %.elf
	$(PROGPAK) $(call kit_quote,$<) $(call kit_quote,$@)
%.v2z: %.elf
	$(PROGPAK) $(call kit_quote,$<) $(call kit_quote,$@)
kit-start.o: $(KIT_PROGRAM_DIR)/kit-start.s
	m68k-linux-gnu-as --fatal-warnings -m68000 -o $@ $(call kit_quote,$<)

# Any file as a link file for each calculator: FILE.92s, FILE.89s, FILE.9xs, FILE.v2s.
%.92s: %
	$(VARPAK) $(call kit_quote,$<) $(call kit_quote,$@)
%.89s: %
	$(VARPAK) $(call kit_quote,$<) $(call kit_quote,$@)
%.9xs: %
	$(VARPAK) $(call kit_quote,$<) $(call kit_quote,$@)
%.v2s: %
	$(VARPAK) $(call kit_quote,$<) $(call kit_quote,$@)

# Previews beside the outputs: FILE.spr.png, FILE.til.png, a map drawn with its tile set, and a
# sprite file drawn back as a sheet (NAME.sprites.bin.png) with the options it was cut with (a
# file cut by hand: the preview's own KIT_SPRITES).
%.sprites.bin.png: %.sprites.bin
	$(GRAYPNG) sheet $$(cat $(call kit_quote,$<.options) 2>/dev/null || \
	    echo $(call kit_quote,--plane1=$(KIT_PLANE1) $(KIT_SPRITES))) $(call kit_quote,$<) $(call kit_quote,$@)
%.spr.png: %.spr
	$(GRAYPNG) sprite --plane1=$(KIT_PLANE1) $(call kit_quote,$<) $(call kit_quote,$@)
%.til.png: %.til
	$(GRAYPNG) tiles --plane1=$(KIT_PLANE1) $(kit_shape) $(call kit_quote,$<) $(call kit_quote,$@)
# A screen's tiles are tessor's: grey, 16 x 16.
%.screen.til.png: %.screen.til
	$(GRAYPNG) tiles --plane1=$(KIT_PLANE1) $(call kit_quote,$<) $(call kit_quote,$@)
%.screen.map.png: %.screen.til %.screen.map
	$(GRAYPNG) screen --plane1=$(KIT_PLANE1) $(call kit_quote,$*.screen.til) $(call kit_quote,$*.screen.map) $(call kit_quote,$@)
# A level's map is as many columns wide as its PNG has tiles across: bytes 16-19 of the PNG.
%.level.map.png: %.level.til %.level.map %.level.png
	$(GRAYPNG) screen --plane1=$(KIT_PLANE1) $(kit_shape) --map-entry=$(KIT_MAP_ENTRY) --map-base=$(KIT_MAP_BASE) \
	    --columns=$$(od -An -tu1 -j16 -N4 $(call kit_quote,$*.level.png) | awk '{ print ($$1 * 16777216 + $$2 * 65536 + $$3 * 256 + $$4) / $(KIT_TILE) }') \
	    $(call kit_quote,$*.level.til) $(call kit_quote,$*.level.map) $(call kit_quote,$@)

# kit-previews: a preview beside every sprite, tile set and map that the folder's PNGs make, and
# the tile set of each Tiled level (make's lists split names at spaces: name such a preview itself).
kit_sources = $(wildcard *.sprite.png *.sprites.png *.screen.png *.level.png *.level.tmx *.level.tmj)
kit_previews = $(patsubst %.sprite.png,%.spr.png,$(filter %.sprite.png,$(kit_sources))) \
    $(patsubst %.sprites.png,%.sprites.bin.png,$(filter %.sprites.png,$(kit_sources))) \
    $(foreach s,$(patsubst %.screen.png,%,$(filter %.screen.png,$(kit_sources))),$(s).screen.til.png $(s).screen.map.png) \
    $(foreach s,$(patsubst %.level.png,%,$(filter %.level.png,$(kit_sources))),$(s).level.til.png $(s).level.map.png) \
    $(patsubst %.tmx,%.til.png,$(patsubst %.tmj,%.til.png,$(filter %.level.tmx %.level.tmj,$(kit_sources))))
.PHONY: kit-previews
kit-previews: $(kit_previews)

.DEFAULT_GOAL := $(kit_default_goal)
