# The real programs and libraries the tests (and the bench) hold the kit's output against, each
# looked up once: the 68000 binutils and C compiler, the host's C and C++ compilers, make, strace,
# ImageMagick and pngcheck, Tiled's renderer and editor, TiEmu with PedroM, Xvfb and xdotool, the emulated 68000 (unicorn) and the link software's file library.
find_program(M68K_AS m68k-linux-gnu-as)
find_program(M68K_OBJCOPY m68k-linux-gnu-objcopy)
find_program(M68K_NM m68k-linux-gnu-nm)
find_program(M68K_LD m68k-linux-gnu-ld)
find_program(M68K_GCC m68k-linux-gnu-gcc)
find_program(KIT_GCC gcc)
find_program(KIT_GXX g++)
find_program(KIT_CLANG clang)
find_program(KIT_CLANGXX clang++)
find_program(GNU_MAKE NAMES gmake make)
find_program(STRACE strace)
# ImageMagick by its full name, so that no other "convert" is taken.
find_program(IMAGEMAGICK convert-im6.q16)
find_program(PNGCHECK pngcheck)
find_program(TMXRASTERIZER tmxrasterizer)
find_program(TILED_EDITOR tiled)
find_program(TIEMU tiemu)
find_program(XVFB Xvfb)
find_program(XDOTOOL xdotool)
find_file(PEDROM_TIB pedrom9x.tib PATHS /usr/share/tiemu/pedrom NO_DEFAULT_PATH)
find_package(PkgConfig)
if(PkgConfig_FOUND)
  pkg_check_modules(UNICORN IMPORTED_TARGET unicorn)
  pkg_check_modules(TIFILES IMPORTED_TARGET tifiles2 glib-2.0)
endif()

# The emulated 68000 that runs routines of the tests and the bench.
if(UNICORN_FOUND)
  add_library(kit_m68k STATIC EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/testsupport/m68k.cpp
    ${PROJECT_SOURCE_DIR}/testsupport/m68k_cycles.cpp)
  target_include_directories(kit_m68k PUBLIC ${PROJECT_SOURCE_DIR}/testsupport)
  target_link_libraries(kit_m68k PUBLIC PkgConfig::UNICORN streams)
endif()

# kit_peers(RESULT NEEDED WHAT VAR...): RESULT is true when every VAR is set (a path found, or a
# FOUND flag); else the configure step fails where peers are required (KIT_REQUIRE_PEERS, as in
# make check and CI), and otherwise warns: "WHAT will not run: NEEDED not found".
function(kit_peers result needed what)
  set(found TRUE)
  foreach(peer IN LISTS ARGN)
    if(NOT ${peer})
      set(found FALSE)
    endif()
  endforeach()
  if(NOT found AND KIT_REQUIRE_PEERS)
    message(FATAL_ERROR "${what} cannot run without ${needed}")
  elseif(NOT found)
    message(WARNING "${what} will not run: ${needed} not found")
  endif()
  set(${result} ${found} PARENT_SCOPE)
endfunction()
