# kit.mk: GNU make rules for the TI-92 build kit, from drawings and data to a calculator program
# and what the link software sends. Include it from a project's Makefile:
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
CALCRUN ?= $(call kit_need,calcrun)

# The folder of unzx0.s and unzx0.h, the 68000 routine that unpacks FILE.zx0 and its C header:
# kit.mk's own where it is installed, squeeze/ beside it in the kit's source tree.
KIT_UNZX0_DIR ?= $(patsubst %/,%,$(dir $(firstword $(wildcard $(kit_dir)unzx0.s $(kit_dir)../squeeze/unzx0.s))))
# The folder of kit-program.ld, the link step's script, and kit-start.s, the start of a program
# that owns the screen: beside kit.mk where it is installed, progpak/ in the kit's source tree.
KIT_PROGRAM_DIR ?= $(patsubst %/,%,$(dir $(firstword $(wildcard $(kit_dir)kit-program.ld \
    $(kit_dir)../progpak/kit-program.ld))))

# The folder of libkit.a and kit.h, the kit's 68000 runtime (grey, drawing, keys, unzx0): where it
# is installed, lib/ti92-kit beside kit.mk's share/ti92-kit (as when it is set empty); in the kit's
# source tree, the runtime/ folder of a build (set it).
KIT_RUNTIME_DIR := $(or $(KIT_RUNTIME_DIR),$(patsubst %/,%,$(dir $(firstword $(wildcard $(kit_dir)libkit.a \
    $(kit_dir)../../lib/ti92-kit/libkit.a)))))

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
# A sprite sheet's frames and layout, set per target (ship.sprites.bin: KIT_SPRITES = --frame=32x24
# --mask); and the size of a data file's records, which then each get a label (KIT_RECORD = 288).
KIT_SPRITES ?=
KIT_RECORD ?=
# The properties each object's record of a Tiled level carries.
KIT_OBJECT_FIELDS ?=

# The program's own C and assembler, for the 68000 alone: no host compiler or assembler ever runs
# on them. KIT_CFLAGS are the sample game's, but for -Werror.
KIT_CC ?= m68k-linux-gnu-gcc
KIT_AS ?= m68k-linux-gnu-as
KIT_CFLAGS ?= -mcpu=68000 -O2 -ffreestanding -Wall -Wextra -pedantic
KIT_ASFLAGS ?= --fatal-warnings -m68000
# KIT_LINK links a program's objects as progpak takes them (one section from address 0, its
# relocations kept); kit-start.o first.
KIT_LINK ?= m68k-linux-gnu-ld -q -z noexecstack -T $(call kit_quote,$(KIT_PROGRAM_DIR)/kit-program.ld)

# A step that fails leaves nothing that a later run would take as done; every step's output, the
# two-plane images and big sprites between PNG and source among them, is kept.
.DELETE_ON_ERROR:
.SECONDARY:

# What kit.mk's rules made, a name a line, in .kit/made: the files kit-clean removes. Each name is
# an argument of its own (up to four), whatever spaces it holds.
kit_made = @mkdir -p .kit && printf '%s\n' $(call kit_quote,$(1)) $(foreach n,2 3 4,$(if $($(n)),$(call \
    kit_quote,$($(n))))) >> .kit/made

# The steps that take no options: a big sprite, a screen's tiles and map, a stream, a program, a
# string variable.
%.spr: %.sprite.bin
	$(PELBRIX) $(call kit_quote,$<) $(call kit_quote,$@)
	$(call kit_made,$@)
%.screen.til %.screen.map &: %.screen.bin
	$(TESSOR) --map $(call kit_quote,$*.screen.map) $(call kit_quote,$<) $(call kit_quote,$*.screen.til)
	$(call kit_made,$*.screen.til,$*.screen.map)

# Any file packed as a ZX0 stream, for unzx0 to unpack on the calculator: FILE.zx0 (and so
# FILE.zx0.dc.s, the stream as data); quiet, as make says what it runs.
%.zx0: %
	$(SQUEEZE) --quiet $(call kit_quote,$<) $(call kit_quote,$@)
	$(call kit_made,$@)
# The gap a stream needs to be unpacked in place (squeeze --delta) as a constant named as
# generate names the stream's label, with _delta: FILE.zx0.delta.h for C (#define), and
# FILE.zx0.delta.s for the assembler (NAME = N, to .include).
kit_delta = gap=$$($(SQUEEZE) --quiet --delta $(call kit_quote,$<)) && name=$$(printf '%s' $(call kit_quote,$(notdir \
    $*.zx0)) | tr -c 'A-Za-z0-9_' '_')_delta && printf $(1) >$(call kit_quote,$@)
%.zx0.delta.h: %
	$(call kit_delta,'#define %s %s\n' "$$name" "$$gap")
	$(call kit_made,$@)
%.zx0.delta.s: %
	$(call kit_delta,'%s = %s\n' "$$name" "$$gap")
	$(call kit_made,$@)

# Calculator programs: NAME.elf -> NAME.89z (TI-89), NAME.9xz (TI-92 Plus), NAME.v2z (Voyage 200).
%.89z: %.elf
	$(PROGPAK) $(call kit_quote,$<) $(call kit_quote,$@)
	$(call kit_made,$@)
%.9xz: %.elf
	$(PROGPAK) $(call kit_quote,$<) $(call kit_quote,$@)
	$(call kit_made,$@)
%.v2z: %.elf
	$(PROGPAK) $(call kit_quote,$<) $(call kit_quote,$@)
	$(call kit_made,$@)

# Any file as a link file for each calculator: FILE.92s, FILE.89s, FILE.9xs, FILE.v2s.
%.92s: %
	$(VARPAK) $(call kit_quote,$<) $(call kit_quote,$@)
	$(call kit_made,$@)
%.89s: %
	$(VARPAK) $(call kit_quote,$<) $(call kit_quote,$@)
	$(call kit_made,$@)
%.9xs: %
	$(VARPAK) $(call kit_quote,$<) $(call kit_quote,$@)
	$(call kit_made,$@)
%.v2s: %
	$(VARPAK) $(call kit_quote,$<) $(call kit_quote,$@)
	$(call kit_made,$@)

# Every other step is made again when the options it was made with change. A target's options
# (kit_options, set for its rule, or those a rule gives) are kept in .kit/NAME.options, which make
# rewrites as it considers the target whenever they differ from what it holds: the target is then
# older than them. An object's are kept apart for C and for assembler (NAME.c, NAME.s), as make
# looks at both rules to find the one to take. Each rule below finds its prerequisites in a second
# expansion, as the target's name and its variables are known, its names each one word whatever
# spaces they hold; a name of the options' file keeps to characters make takes as they are (/, a
# space, $, *, ?, [, ], %, :, # and , written _2f, _20 and so on).
kit_empty :=
kit_space := $(kit_empty) $(kit_empty)
kit_comma := ,
kit_hash := \#
kit_word = $(subst $(kit_space),\$(kit_space),$(1))
kit_plain = $(subst $(kit_comma),_2c,$(subst $(kit_hash),_23,$(subst :,_3a,$(subst %,_25,$(subst ],_5d,$(subst \
    [,_5b,$(subst ?,_3f,$(subst *,_2a,$(subst $$,_24,$(subst $(kit_space),_20,$(subst /,_2f,$(1))))))))))))
kit_same = $(and $(findstring x$(1),x$(2)),$(findstring x$(2),x$(1)))
kit_stamp = $(if $(call kit_same,$(file <.kit/$(call kit_plain,$(1)).options),$(or $(2),$(kit_options))),,$(shell \
    mkdir -p .kit)$(file >.kit/$(call kit_plain,$(1)).options,$(or $(2),$(kit_options))))$(call \
    kit_word,.kit/$(call kit_plain,$(1)).options)
.kit/%.options: ;
.SECONDEXPANSION:

# Sprites: NAME.sprite.png -> NAME.sprite.bin (two-plane image) -> NAME.spr (big sprite).
kit_import = import --plane1=$(KIT_PLANE1) --dither=$(KIT_DITHER)
%.sprite.bin: kit_options = $(kit_import)
%.sprite.bin: $$(call kit_word,$$*.sprite.png) $$(call kit_stamp,$$@)
	$(GRAYPNG) $(kit_options) $(call kit_quote,$<) $(call kit_quote,$@)
	$(call kit_made,$@)

# Masked or keyed sprite frames: NAME.sprites.png -> NAME.sprites.bin, laid out as KIT_SPRITES says.
# The options it was cut with, its frame among them (the whole PNG, bytes 16-23, without
# --frame), go in NAME.sprites.bin.options for its preview: make gives a target's own variables to
# that target alone.
%.sprites.bin: kit_options = sprites --plane1=$(KIT_PLANE1) --planes=$(KIT_PLANES) --dither=$(KIT_DITHER) $(KIT_SPRITES)
%.sprites.bin: $$(call kit_word,$$*.sprites.png) $$(call kit_stamp,$$@)
	$(GRAYPNG) $(kit_options) $(call kit_quote,$<) $(call kit_quote,$@)
	echo $(call kit_quote,--plane1=$(KIT_PLANE1) --planes=$(KIT_PLANES) $(strip $(KIT_SPRITES))) $(if $(filter --frame=%,$(KIT_SPRITES)),,\
	    $$(od -An -tu1 -j16 -N8 $(call kit_quote,$<) | awk '{ printf "--frame=%dx%d", \
	    $$1 * 16777216 + $$2 * 65536 + $$3 * 256 + $$4, $$5 * 16777216 + $$6 * 65536 + $$7 * 256 + $$8 }')) \
	    > $(call kit_quote,$@.options)
	$(call kit_made,$@,$@.options)

# A 240 x 128 screen: NAME.screen.png -> NAME.screen.bin -> NAME.screen.til and NAME.screen.map.
%.screen.bin: kit_options = $(kit_import)
%.screen.bin: $$(call kit_word,$$*.screen.png) $$(call kit_stamp,$$@)
	$(GRAYPNG) $(kit_options) $(call kit_quote,$<) $(call kit_quote,$@)
	$(call kit_made,$@)

# A level of any size: NAME.level.png -> NAME.level.til and NAME.level.map.
kit_shape = --planes=$(KIT_PLANES) --tile=$(KIT_TILE)
kit_level = level --plane1=$(KIT_PLANE1) $(kit_shape) --map-entry=$(KIT_MAP_ENTRY) --map-base=$(KIT_MAP_BASE) \
    $(if $(KIT_TILES_FROM),$(call kit_quote,--tiles-from=$(KIT_TILES_FROM)))
%.level.til %.level.map %.level.size: kit_options = $(kit_level) --dither=$(KIT_DITHER)
%.level.til %.level.map &: $$(call kit_word,$$*.level.png) $$(call kit_stamp,$$*.level)
	$(GRAYPNG) $(kit_options) $(call kit_quote,$<) $(call kit_quote,$*.level.til) $(call kit_quote,$*.level.map)
	$(call kit_made,$*.level.til,$*.level.map)

# A level drawn in Tiled: NAME.level.tmx or NAME.level.tmj -> NAME.level.til and NAME.level.map
# (and NAME.level.size, the map's columns and rows, for its preview); and from the same map
# NAME.level.objects (each object's x, y, width and height, then its KIT_OBJECT_FIELDS
# properties, as 16-bit words) and NAME.level.PROPERTY.cells (a byte a cell: the tile property
# PROPERTY, a collision map, say). Each run writes FILE.d, every file the map was made of, which
# make reads back: an edited tileset or its picture remakes what was made from it. The objects and
# the cells are made apart from the level, its own tiles thrown away.
kit_tiled_level = $(GRAYPNG) $(kit_level) --deps=$(call kit_quote,$*.level.d) \
    --map-size=$(call kit_quote,$*.level.size) $(call kit_quote,$<) $(call kit_quote,$*.level.til) \
    $(call kit_quote,$*.level.map)
kit_tiled_extra = $(GRAYPNG) level --map-entry=2 --deps=$(call kit_quote,$@.d) $(1) $(call kit_quote,$<) \
    $(call kit_quote,$@.til) $(call kit_quote,$@.map) && rm -f $(call kit_quote,$@.til) $(call kit_quote,$@.map)
# The map of a level's target is NAME.level.tmx, or .tmj.
kit_tiled_map = $(call kit_word,$(firstword $(wildcard $(1).tmx $(1).tmj) $(1).tmx))
%.level.til %.level.map %.level.size &: $$(call kit_word,$$*.level.tmx) $$(call kit_stamp,$$*.level)
	$(kit_tiled_level)
	$(call kit_made,$*.level.til,$*.level.map,$*.level.size,$*.level.d)
%.level.til %.level.map %.level.size &: $$(call kit_word,$$*.level.tmj) $$(call kit_stamp,$$*.level)
	$(kit_tiled_level)
	$(call kit_made,$*.level.til,$*.level.map,$*.level.size,$*.level.d)
%.level.objects: kit_options = $(KIT_OBJECT_FIELDS)
%.level.objects: $$(call kit_tiled_map,$$*.level) $$(call kit_stamp,$$@)
	$(call kit_tiled_extra,$(call kit_quote,--objects=$@) $(foreach f,$(KIT_OBJECT_FIELDS),$(call kit_quote,--object-field=$(f))))
	$(call kit_made,$@,$@.d)
# NAME.level.PROPERTY.cells: its map found from the target's name.
%.cells: $$(call kit_tiled_map,$$(basename $$*))
	$(call kit_tiled_extra,$(call kit_quote,--property=$(patsubst .%,%,$(suffix $*)):$@))
	$(call kit_made,$@,$@.d)
-include $(wildcard *.level.d *.level.objects.d *.cells.d *.o.d)

# The calculator's own pictures, black and white, up to 240 x 128 (the TI-89's screen is 160 x
# 100): NAME.bitmap.png -> NAME.bitmap.bin (a BITMAP, as BitmapPut draws it), and NAME.pic.png ->
# NAME.pic.92i, .89i, .9xi, .v2i (a picture variable named NAME, for each calculator).
%.bitmap.bin: kit_options = bitmap --dither=$(KIT_DITHER)
%.bitmap.bin: $$(call kit_word,$$*.bitmap.png) $$(call kit_stamp,$$@)
	$(GRAYPNG) $(kit_options) $(call kit_quote,$<) $(call kit_quote,$@)
	$(call kit_made,$@)
kit_pic = $(GRAYPNG) $(kit_options) $(call kit_quote,$<) $(call kit_quote,$@)
%.pic.92i %.pic.89i %.pic.9xi %.pic.v2i: kit_options = pic --dither=$(KIT_DITHER)
%.pic.92i: $$(call kit_word,$$*.pic.png) $$(call kit_stamp,$$@)
	$(kit_pic)
	$(call kit_made,$@)
%.pic.89i: $$(call kit_word,$$*.pic.png) $$(call kit_stamp,$$@)
	$(kit_pic)
	$(call kit_made,$@)
%.pic.9xi: $$(call kit_word,$$*.pic.png) $$(call kit_stamp,$$@)
	$(kit_pic)
	$(call kit_made,$@)
%.pic.v2i: $$(call kit_word,$$*.pic.png) $$(call kit_stamp,$$@)
	$(kit_pic)
	$(call kit_made,$@)

# Any file as data: FILE.dc.s (assembler, labelled with the name generate gives the file, global,
# so that C takes it as `extern const unsigned char NAME[]`) and FILE.dc.c (a C array, named alike).
%.dc.s: kit_options = --named --global $(if $(KIT_RECORD),--record=$(KIT_RECORD))
%.dc.s: $$(call kit_word,$$*) $$(call kit_stamp,$$@)
	$(GENERATE) $(kit_options) $(call kit_quote,$<) $(call kit_quote,$@)
	$(call kit_made,$@)
%.dc.c: kit_options = --c $(if $(KIT_RECORD),--record=$(KIT_RECORD))
%.dc.c: $$(call kit_word,$$*) $$(call kit_stamp,$$@)
	$(GENERATE) $(kit_options) $(call kit_quote,$<) $(call kit_quote,$@)
	$(call kit_made,$@)

# The program's objects, for the 68000: FILE.o of FILE.c and of FILE.s, and generate's FILE.dc.s as
# FILE.dc.o (never the C array FILE.dc.c), each with the files it included in FILE.o.d;
# kit-start.o and unzx0.o from the kit's own.
# make's own rules for these (the host's cc and as) are cancelled: they would be taken first
# while an options' file just written is not yet in what make knows of the folder.
%.o: %.c
%.o: %.s
%.o: %.S
kit_c_options = $(KIT_CC) $(KIT_CFLAGS) -I$(KIT_UNZX0_DIR) -I$(KIT_RUNTIME_DIR)
kit_as_options = $(KIT_AS) $(KIT_ASFLAGS)
kit_assemble = $(KIT_AS) $(KIT_ASFLAGS) --MD $(call kit_quote,$@.d) -o $(call kit_quote,$@) $(call kit_quote,$<)
%.dc.o: $$(call kit_word,$$*.dc.s) $$(call kit_stamp,$$@.s,$$(kit_as_options))
	$(kit_assemble)
	$(call kit_made,$@,$@.d)
%.o: $$(call kit_word,$$*.c) $$(call kit_stamp,$$@.c,$$(kit_c_options))
	$(KIT_CC) $(KIT_CFLAGS) -I$(call kit_quote,$(KIT_UNZX0_DIR)) $(if $(KIT_RUNTIME_DIR),-I$(call \
	    kit_quote,$(KIT_RUNTIME_DIR))) -MMD -MP -MF $(call kit_quote,$@.d) -c \
	    -o $(call kit_quote,$@) $(call kit_quote,$<)
	$(call kit_made,$@,$@.d)
%.o: $$(call kit_word,$$*.s) $$(call kit_stamp,$$@.s,$$(kit_as_options))
	$(kit_assemble)
	$(call kit_made,$@,$@.d)
kit-start.o: $$(call kit_word,$(KIT_PROGRAM_DIR)/kit-start.s) $$(call kit_stamp,$$@.s,$$(kit_as_options))
	$(KIT_AS) $(KIT_ASFLAGS) -o $@ $(call kit_quote,$<)
	$(call kit_made,$@)
unzx0.o: $$(call kit_word,$(KIT_UNZX0_DIR)/unzx0.s) $$(call kit_stamp,$$@.s,$$(kit_as_options))
	$(KIT_AS) $(KIT_ASFLAGS) -o $@ $(call kit_quote,$<)
	$(call kit_made,$@)

# A program's link: NAME.elf of the objects its own rule names (game.elf: kit-start.o game.o), with
# the runtime's library after them for what they call of it (and made again when it changes).
kit_runtime = $(or $(wildcard $(KIT_RUNTIME_DIR)/libkit.a),$(error kit.mk: the kit's 68000 runtime \
    (libkit.a) is not $(if $(KIT_RUNTIME_DIR),in KIT_RUNTIME_DIR ($(KIT_RUNTIME_DIR)),where kit.mk looks): set \
    KIT_RUNTIME_DIR to its folder or install the kit$(if $(kit_source_tree),; `make demo` at the top of the \
    kit's source tree builds it in build/demo/runtime)))
%.elf: $$(call kit_word,$$(kit_runtime))
	$(KIT_LINK) -o $(call kit_quote,$@) $(foreach f,$(filter-out $(kit_runtime),$^),$(call kit_quote,$(f))) \
	    $(call kit_quote,$(kit_runtime))
	$(call kit_made,$@)

# Previews beside the outputs: FILE.spr.png, FILE.til.png, a map drawn with its tile set, and a
# sprite file drawn back as a sheet (NAME.sprites.bin.png) with the options it was cut with (a
# file cut by hand: the preview's own KIT_SPRITES).
%.sprites.bin.png: kit_options = --plane1=$(KIT_PLANE1) $(KIT_SPRITES)
%.sprites.bin.png: $$(call kit_word,$$*.sprites.bin) $$(call kit_stamp,$$@)
	$(GRAYPNG) sheet $$(cat $(call kit_quote,$<.options) 2>/dev/null || \
	    echo $(call kit_quote,$(kit_options))) $(call kit_quote,$<) $(call kit_quote,$@)
	$(call kit_made,$@)
%.spr.png: kit_options = sprite --plane1=$(KIT_PLANE1)
%.spr.png: $$(call kit_word,$$*.spr) $$(call kit_stamp,$$@)
	$(GRAYPNG) $(kit_options) $(call kit_quote,$<) $(call kit_quote,$@)
	$(call kit_made,$@)
%.til.png: kit_options = tiles --plane1=$(KIT_PLANE1) $(kit_shape)
%.til.png: $$(call kit_word,$$*.til) $$(call kit_stamp,$$@)
	$(GRAYPNG) $(kit_options) $(call kit_quote,$<) $(call kit_quote,$@)
	$(call kit_made,$@)
# A screen's tiles are tessor's: grey, 16 x 16.
%.screen.til.png: kit_options = tiles --plane1=$(KIT_PLANE1)
%.screen.til.png: $$(call kit_word,$$*.screen.til) $$(call kit_stamp,$$@)
	$(GRAYPNG) $(kit_options) $(call kit_quote,$<) $(call kit_quote,$@)
	$(call kit_made,$@)
%.screen.map.png: kit_options = screen --plane1=$(KIT_PLANE1)
%.screen.map.png: $$(call kit_word,$$*.screen.til) $$(call kit_word,$$*.screen.map) $$(call kit_stamp,$$@)
	$(GRAYPNG) $(kit_options) $(call kit_quote,$*.screen.til) $(call kit_quote,$*.screen.map) $(call kit_quote,$@)
	$(call kit_made,$@)
# A level's map is as many columns wide as its picture has tiles across: a PNG's from its bytes
# 16-19, a Tiled map's from the size its level was made with.
kit_level_map_png = $(GRAYPNG) $(kit_options) --columns=$(1) $(call kit_quote,$*.level.til) \
    $(call kit_quote,$*.level.map) $(call kit_quote,$@)
%.level.map.png: kit_options = screen --plane1=$(KIT_PLANE1) $(kit_shape) --map-entry=$(KIT_MAP_ENTRY) \
    --map-base=$(KIT_MAP_BASE)
%.level.map.png: $$(call kit_word,$$*.level.til) $$(call kit_word,$$*.level.map) \
    $$(call kit_word,$$*.level.png) $$(call kit_stamp,$$@)
	$(call kit_level_map_png,$$(od -An -tu1 -j16 -N4 $(call kit_quote,$*.level.png) | \
	    awk '{ print ($$1 * 16777216 + $$2 * 65536 + $$3 * 256 + $$4) / $(KIT_TILE) }'))
	$(call kit_made,$@)
%.level.map.png: $$(call kit_word,$$*.level.til) $$(call kit_word,$$*.level.map) \
    $$(call kit_word,$$*.level.size) $$(call kit_stamp,$$@)
	$(call kit_level_map_png,$$(cut -d ' ' -f 1 $(call kit_quote,$*.level.size)))
	$(call kit_made,$@)

# A program on the emulated calculator (calcrun, Linux only): `make run` opens KIT_RUN (a
# program's name: NAME.89z, .9xz or .v2z as KIT_RUN_MODEL says, 89, 92p or v200) on your display,
# made first, with the link files KIT_RUN_FILES sent beside it (speeds.dat.$(KIT_RUN_EXT)s, say:
# KIT_RUN_EXT is 89, 9x or v2), the keys KIT_RUN_KEYS pressed (a calcrun script); NAME.shot.png
# and NAME.shot.gif save its screen when the keys have been pressed, and the animation until
# then, without a display.
KIT_RUN ?=
KIT_RUN_MODEL ?= 89
KIT_RUN_KEYS ?=
KIT_RUN_FILES ?=
KIT_RUN_EXT = $(or $(word 2,$(subst :, ,$(filter $(KIT_RUN_MODEL):%,89:89 92p:9x v200:v2))),$(error kit.mk: \
    KIT_RUN_MODEL is 89, 92p or v200, not '$(KIT_RUN_MODEL)'))
kit_run_options = --model=$(KIT_RUN_MODEL) $(if $(KIT_RUN_KEYS),$(call kit_quote,--keys=$(KIT_RUN_KEYS)))
kit_run = $(CALCRUN) $(kit_run_options) $(1) $(call kit_quote,$(2).$(KIT_RUN_EXT)z) \
    $(foreach f,$(KIT_RUN_FILES),$(call kit_quote,$(f)))
.PHONY: run
kit_run_program = $(if $(KIT_RUN),$(call kit_word,$(KIT_RUN).$(KIT_RUN_EXT)z),kit-run-program)
.PHONY: kit-run-program
kit-run-program:
	@echo "kit.mk: set KIT_RUN to the program's name for \`make run' (make run KIT_RUN=game)" >&2; exit 1
run: $$(kit_run_program) $$(KIT_RUN_FILES)
	$(call kit_run,--window,$(KIT_RUN))
%.shot.png: kit_options = $(kit_run_options) $(KIT_RUN_FILES)
%.shot.png: $$(call kit_word,$$*.$$(KIT_RUN_EXT)z) $$(KIT_RUN_FILES) $$(call kit_stamp,$$@)
	$(call kit_run,$(call kit_quote,--shot=$@),$*)
	$(call kit_made,$@)
%.shot.gif: kit_options = $(kit_run_options) $(KIT_RUN_FILES)
%.shot.gif: $$(call kit_word,$$*.$$(KIT_RUN_EXT)z) $$(KIT_RUN_FILES) $$(call kit_stamp,$$@)
	$(call kit_run,$(call kit_quote,--record=$@),$*)
	$(call kit_made,$@)

# kit-previews: a preview beside every sprite, tile set and map that the folder's PNGs and Tiled
# maps make (make's lists split names at spaces: name such a preview itself).
kit_sources = $(wildcard *.sprite.png *.sprites.png *.screen.png *.level.png *.level.tmx *.level.tmj)
kit_previews = $(patsubst %.sprite.png,%.spr.png,$(filter %.sprite.png,$(kit_sources))) \
    $(patsubst %.sprites.png,%.sprites.bin.png,$(filter %.sprites.png,$(kit_sources))) \
    $(foreach s,$(patsubst %.screen.png,%,$(filter %.screen.png,$(kit_sources))),$(s).screen.til.png $(s).screen.map.png) \
    $(foreach s,$(basename $(filter %.level.png %.level.tmx %.level.tmj,$(kit_sources))),$(s).til.png $(s).map.png)
.PHONY: kit-previews kit-clean
kit-previews: $(kit_previews)

# kit-clean: removes what kit.mk's rules made here, and nothing else: the files .kit/made lists.
kit-clean:
	@if [ -f .kit/made ]; then while IFS= read -r kit_file; do rm -f -- "$$kit_file"; done < .kit/made; fi
	rm -rf .kit

.DEFAULT_GOAL := $(kit_default_goal)
