# The platform layer again, with its test-only I/O fault hooks (ZV_IO_FAULTS), the program over it,
# and the fault loop, which links them in place of zvplatform and zvprogram. 
zv_layer_and_program(zvplatform_faults zvprogram_faults)
target_compile_definitions(zvplatform_faults PUBLIC ZV_IO_FAULTS)

add_executable(fault_loop_test "${CMAKE_SOURCE_DIR}/tests/faults/fault_loop_test.cpp"
  "${CMAKE_SOURCE_DIR}/tests/support/harness.cpp")
target_include_directories(fault_loop_test PRIVATE "${CMAKE_SOURCE_DIR}/tests/support")
target_link_libraries(fault_loop_test PRIVATE zvprogram_faults GTest::gtest GTest::gtest_main)
target_compile_definitions(fault_loop_test PRIVATE ${ZV_TEST_DEFS})
gtest_discover_tests(fault_loop_test WORKING_DIRECTORY "${CMAKE_BINARY_DIR}" DISCOVERY_TIMEOUT 60
                     PROPERTIES TIMEOUT 600)

# The output door, with the fault hooks that fail its temporary file and its writes.
add_executable(io_outfile_test "${CMAKE_SOURCE_DIR}/tests/io_outfile_test.cpp")
target_link_libraries(io_outfile_test PRIVATE zvplatform_faults GTest::gtest GTest::gtest_main)
gtest_discover_tests(io_outfile_test WORKING_DIRECTORY "${CMAKE_BINARY_DIR}" DISCOVERY_TIMEOUT 60
                     PROPERTIES TIMEOUT 120 LABELS unit)
