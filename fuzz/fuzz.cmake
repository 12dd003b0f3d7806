# Fuzz targets. With ZAVRIKON_FUZZ (a clang build, see `make fuzz`) each becomes a libFuzzer
# executable fuzz_NAME; in every other build each becomes fuzz_replay_NAME, the same entry point
# under a plain main() that replays the regression corpus and the seeds, one CTest test each.
option(ZAVRIKON_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

set(ZV_FUZZ_DIR "${CMAKE_SOURCE_DIR}/fuzz")
set(ZV_FUZZ_TARGETS textinput readers commands metafile import report)

# What each target replays besides its regressions: the seeds of the corpus.
set(ZV_FUZZ_SEEDS_textinput "${ZV_FUZZ_DIR}/seeds/textinput")
set(ZV_FUZZ_SEEDS_readers "${CMAKE_SOURCE_DIR}/tests/data" "${CMAKE_SOURCE_DIR}/examples")
set(ZV_FUZZ_SEEDS_commands ${ZV_FUZZ_SEEDS_readers})
set(ZV_FUZZ_SEEDS_report ${ZV_FUZZ_SEEDS_readers})
set(ZV_FUZZ_SEEDS_metafile "${ZV_FUZZ_DIR}/seeds/metafile")
set(ZV_FUZZ_SEEDS_import "${CMAKE_SOURCE_DIR}/tests/data")
# What a target takes from the tools besides the program: the report's calls into it.
set(ZV_FUZZ_EXTRA_report "${CMAKE_SOURCE_DIR}/tools/report_program.cpp")

if(ZAVRIKON_FUZZ)
  # Coverage for the fuzzer's guidance in the program and the layer, not only in the targets.
  set(ZV_FUZZ_COVERAGE -fsanitize=fuzzer-no-link
      "-fsanitize-coverage-ignorelist=${ZV_FUZZ_DIR}/coverage_ignore.txt")
  target_compile_options(zvplatform PRIVATE ${ZV_FUZZ_COVERAGE})
  target_compile_options(zvprogram PRIVATE ${ZV_FUZZ_COVERAGE})
  target_compile_options(zvstudy PRIVATE ${ZV_FUZZ_COVERAGE})
endif()

foreach(t ${ZV_FUZZ_TARGETS})
  set(src "${ZV_FUZZ_DIR}/fuzz_${t}.cpp" "${ZV_FUZZ_DIR}/fuzz_support.cpp" ${ZV_FUZZ_EXTRA_${t}})
  if(ZAVRIKON_FUZZ)
    # The targets' own checks are left uninstrumented: their branches are no coverage of the
    # program's, and they would slow every execution down.
    add_executable(fuzz_${t} ${src})
    target_link_options(fuzz_${t} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${t} PRIVATE zvprogram)
    target_include_directories(fuzz_${t} PRIVATE "${CMAKE_SOURCE_DIR}/tools")
  else()
    add_executable(fuzz_replay_${t} ${src} "${ZV_FUZZ_DIR}/replay_main.cpp")
    target_link_libraries(fuzz_replay_${t} PRIVATE zvprogram)
    target_include_directories(fuzz_replay_${t} PRIVATE "${CMAKE_SOURCE_DIR}/tools")
    if(ZAVRIKON_TESTS)
      add_test(NAME fuzz_regressions_${t}
               COMMAND fuzz_replay_${t} "${ZV_FUZZ_DIR}/regressions/${t}" ${ZV_FUZZ_SEEDS_${t}})
      set_tests_properties(fuzz_regressions_${t} PROPERTIES TIMEOUT 300 LABELS fuzz)
    endif()
  endif()
endforeach()
