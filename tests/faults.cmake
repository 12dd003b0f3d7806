# The platform layer again, with its test-only I/O fault hooks (ZV_IO_FAULTS), the program over it,
# and the fault loop, which links them in place of zvplatform and zvprogram. Its source lives in
# tests/faults/ so that the glob of tests/*_test.cpp does not also link it to the normal layer.
add_library(zvplatform_faults STATIC ${ZV_PLATFORM_SRC} "${ZV_RC_CPP}")
target_include_directories(zvplatform_faults PUBLIC "${CMAKE_SOURCE_DIR}/platform")
target_link_libraries(zvplatform_faults PUBLIC Freetype::Freetype)
target_compile_definitions(zvplatform_faults PUBLIC ZV_IO_FAULTS
  PRIVATE ZV_FONT_PATH="${ZAVRIKON_FONT}" ZV_VERSION="${PROJECT_VERSION}")

add_library(zvprogram_faults STATIC ${ZV_PROGRAM_SRC})
target_include_directories(zvprogram_faults PUBLIC "${CMAKE_SOURCE_DIR}/src")
target_link_libraries(zvprogram_faults PUBLIC zvplatform_faults)

add_executable(fault_loop_test "${CMAKE_SOURCE_DIR}/tests/faults/fault_loop_test.cpp" ${ZV_TEST_SUPPORT})
target_include_directories(fault_loop_test PRIVATE "${CMAKE_SOURCE_DIR}/tests/support")
target_link_libraries(fault_loop_test PRIVATE zvprogram_faults GTest::gtest GTest::gtest_main)
target_compile_definitions(fault_loop_test PRIVATE
  ZV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZV_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
  ZV_BINARY_DIR="${CMAKE_BINARY_DIR}")
gtest_discover_tests(fault_loop_test WORKING_DIRECTORY "${CMAKE_BINARY_DIR}" DISCOVERY_TIMEOUT 60
                     PROPERTIES TIMEOUT 600)
