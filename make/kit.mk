# kit.mk: GNU make rules for the TI-92 build kit, from drawings and data to what a 68000 program
# includes and what the link software sends. Include it from a project's Makefile:
#     include /usr/share/ti92-kit/kit.mk      (installed; or make/kit.mk of the source tree)
# then name the outputs you want; the suffixes say what each is made from (README, "kit.mk").

# Grouped targets (&:) came with GNU make 4.3: an older make would run a two-output command twice.
ifneq ($(filter 0.% 1.% 2.% 3.% 4.0% 4.1% 4.2%,$(MAKE_VERSION)),)
$(error kit.mk needs GNU make 4.3 or later; this is GNU make $(MAKE_VERSION))
endif

# The including Makefile's first target stays its default goal.
kit_default_goal := $(.DEFAULT_GOAL)

# Where the programs are: a folder, or empty for the PATH.
KIT_BIN ?=
kit_program = $(if $(KIT_BIN),$(KIT_BIN)/)$(1)
VARPAK ?= $(call kit_program,varpak)
PELBRIX ?= $(call kit_program,pelbrix)
TESSOR ?= $(call kit_program,tessor)
GENERATE ?= $(call kit_program,generate)
GRAYPNG ?= $(call kit_program,graypng)

# graypng's plane order (light or dark) and a level's map entries: 1 or 2 bytes, from a base.
KIT_PLANE1 ?= light
KIT_MAP_ENTRY ?= 1
KIT_MAP_BASE ?= 0
# A level's tile set may start from another's: set it for the level's targets, with that tile
# file as a prerequisite (world.level.til world.level.map: KIT_TILES_FROM = room.screen.til).
KIT_TILES_FROM ?=
# Any value: generate's labels are global (xdef) for other files to use.
KIT_GLOBAL ?=

# A step that fails leaves nothing that a later run would take as done; every step's output, the
# two-plane images and big sprites between PNG and source among them, is kept.
.DELETE_ON_ERROR:
.SECONDARY:

# The assembler's name for a data file: its name without folders, . - + and spaces as _, a
# leading digit behind a _ (generate refuses what is left that no name can hold).
kit_name = $(call kit_lead,$(subst $(kit_space),_,$(subst +,_,$(subst -,_,$(subst .,_,$(notdir $(1)))))))
kit_space := $(subst ,, )
kit_lead = $(if $(filter 0% 1% 2% 3% 4% 5% 6% 7% 8% 9%,$(1)),_)$(1)

# Sprites: NAME.sprite.png -> NAME.sprite.bin (two-plane image) -> NAME.spr (big sprite).
%.sprite.bin: %.sprite.png
	$(GRAYPNG) import --plane1=$(KIT_PLANE1) $< $@
%.spr: %.sprite.bin
	$(PELBRIX) $< $@

# A 240 x 128 screen: NAME.screen.png -> NAME.screen.bin -> NAME.screen.til and NAME.screen.map.
%.screen.bin: %.screen.png
	$(GRAYPNG) import --plane1=$(KIT_PLANE1) $< $@
%.screen.til %.screen.map &: %.screen.bin
	$(TESSOR) --map $*.screen.map $< $*.screen.til

# A level of any size: NAME.level.png -> NAME.level.til and NAME.level.map.
%.level.til %.level.map &: %.level.png
	$(GRAYPNG) level --plane1=$(KIT_PLANE1) --map-entry=$(KIT_MAP_ENTRY) --map-base=$(KIT_MAP_BASE) \
	    $(if $(KIT_TILES_FROM),--tiles-from=$(KIT_TILES_FROM)) $< $*.level.til $*.level.map

# Any file as data: FILE.dc.s (assembler, labelled after the file) and FILE.dc.c (a C array).
%.dc.s: %
	$(GENERATE) --name $(call kit_name,$<) $(if $(KIT_GLOBAL),--global) $< $@
%.dc.c: %
	$(GENERATE) --c $< $@

# Any file as a link file for each calculator: FILE.92s, FILE.89s, FILE.9xs, FILE.v2s.
%.92s: %
	$(VARPAK) $< $@
%.89s: %
	$(VARPAK) $< $@
%.9xs: %
	$(VARPAK) $< $@
%.v2s: %
	$(VARPAK) $< $@

# Previews beside the outputs: FILE.spr.png, FILE.til.png, and a map drawn with its tile set.
%.spr.png: %.spr
	$(GRAYPNG) sprite --plane1=$(KIT_PLANE1) $< $@
%.til.png: %.til
	$(GRAYPNG) tiles --plane1=$(KIT_PLANE1) $< $@
%.screen.map.png: %.screen.til %.screen.map
	$(GRAYPNG) screen --plane1=$(KIT_PLANE1) $^ $@
# A level's map is as many columns wide as its PNG has tiles across: bytes 16-19 of the PNG.
%.level.map.png: %.level.til %.level.map %.level.png
	$(GRAYPNG) screen --plane1=$(KIT_PLANE1) --map-entry=$(KIT_MAP_ENTRY) --map-base=$(KIT_MAP_BASE) \
	    --columns=$$(od -An -tu1 -j16 -N4 $*.level.png | awk '{ print ($$1 * 16777216 + $$2 * 65536 + $$3 * 256 + $$4) / 16 }') \
	    $*.level.til $*.level.map $@

# kit-previews: a preview beside every sprite, tile set and map that the folder's PNGs make (a
# level's tile set, when it holds more than the 256 tiles graypng shows, only through its map).
kit_sources = $(wildcard *.sprite.png *.screen.png *.level.png)
kit_previews = $(patsubst %.sprite.png,%.spr.png,$(filter %.sprite.png,$(kit_sources))) \
    $(foreach s,$(patsubst %.screen.png,%,$(filter %.screen.png,$(kit_sources))),$(s).screen.til.png $(s).screen.map.png) \
    $(patsubst %.level.png,%.level.map.png,$(filter %.level.png,$(kit_sources)))
.PHONY: kit-previews
kit-previews: $(kit_previews)

.DEFAULT_GOAL := $(kit_default_goal)
