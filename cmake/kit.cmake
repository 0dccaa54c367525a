# How the kit's programs, their tests and their fuzz targets are declared.

# A fuzz target beside the code it fuzzes, with its seed corpus in NAME_corpus/: a libFuzzer
# program in a fuzzing build, and in a test build a replay of every corpus file.
add_library(fuzz_check INTERFACE)
target_include_directories(fuzz_check INTERFACE ${PROJECT_SOURCE_DIR}/testsupport)
function(kit_fuzz_target name source)
  if(KIT_FUZZ)
    add_executable(${name} ${source})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARGN} fuzz_check)
  elseif(BUILD_TESTING)
    add_executable(${name}_replay ${source} ${PROJECT_SOURCE_DIR}/testsupport/fuzz_replay.cpp)
    target_link_libraries(${name}_replay PRIVATE ${ARGN} fuzz_check)
    add_test(NAME ${name}_corpus COMMAND ${name}_replay ${CMAKE_CURRENT_SOURCE_DIR}/${name}_corpus)
  endif()
endfunction()

# A folder of Windows programs (make windows) whose end-to-end tests are run again under wine.
set(KIT_WINE_PROGRAMS "" CACHE PATH "Folder of the Windows build's programs, tested under wine")

# The tests of a test program; those matching wine_filter also run against the Windows build.
function(kit_discover_tests target wine_filter)
  gtest_discover_tests(${target})
  # A program without a Windows build (progpak) names no tests for wine.
  if(KIT_WINE_PROGRAMS AND NOT wine_filter STREQUAL "")
    gtest_discover_tests(${target} TEST_PREFIX "wine:" TEST_FILTER "${wine_filter}"
      PROPERTIES ENVIRONMENT "KIT_WINE_PROGRAMS=${KIT_WINE_PROGRAMS}"
                 FIXTURES_REQUIRED wine_prefix LABELS windows)
  endif()
endfunction()

# A test program of the kit: TESTS sources linked with LINKS, told where the program is (as
# PROGRAM_PATH, e.g. VARPAK_PATH); its tests matching WINE_TESTS also run against the Windows build.
function(kit_program_test target program)
  cmake_parse_arguments(T "" "WINE_TESTS" "TESTS;LINKS;DEFINES" ${ARGN})
  string(TOUPPER ${program} upper)
  add_executable(${target} ${T_TESTS})
  target_link_libraries(${target} PRIVATE ${T_LINKS} kit_test)
  target_compile_definitions(${target} PRIVATE ${upper}_PATH="$<TARGET_FILE:${program}>"
    GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden" ${T_DEFINES})
  add_dependencies(${target} ${program})
  kit_discover_tests(${target} "${T_WINE_TESTS}")
endfunction()

# One program: a library LIBRARY of what the driver main.cpp, the tests and the fuzz target FUZZ
# share (SOURCES: its format, and whatever else the program is made of beside the driver), on top
# of LINKS (the other folders' formats it reads or writes); the driver (and FUZZ) also links DRIVER_LINKS, such as the converters' first
# steps, and the driver the standard streams unit. Its manual page NAME.1;
# and the test program NAME_test made of TESTS. SHARED_LINKS: LINKS has a shared library, so KIT_STATIC
# links only the C++ runtime statically.
function(kit_program name)
  cmake_parse_arguments(P "SHARED_LINKS" "LIBRARY;FUZZ;WINE_TESTS" "SOURCES;LINKS;DRIVER_LINKS;TESTS" ${ARGN})
  add_library(${P_LIBRARY} STATIC ${P_SOURCES})
  target_include_directories(${P_LIBRARY} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${P_LIBRARY} PUBLIC ${P_LINKS})

  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${P_LIBRARY} ${P_DRIVER_LINKS} streams)
  if(KIT_STATIC AND NOT P_SHARED_LINKS)
    target_link_options(${name} PRIVATE -static -Wl,--gc-sections)
  elseif(KIT_STATIC)
    # Linked with a shared library of the system: only the C++ runtime can be static.
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections)
  endif()
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${name}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  kit_fuzz_target(${P_FUZZ} ${P_FUZZ}.cpp ${P_LIBRARY} ${P_DRIVER_LINKS})
  if(BUILD_TESTING)
    kit_program_test(${name}_test ${name} TESTS ${P_TESTS} LINKS ${P_LIBRARY} WINE_TESTS "${P_WINE_TESTS}")
  endif()
endfunction()
