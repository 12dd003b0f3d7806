# The benchmark: the generators of large solution files and OpenDSS exports, and the reader
# benchmark (make bench runs them).
add_executable(zavrikon-gen "${CMAKE_CURRENT_LIST_DIR}/gen_solution.cpp")
add_executable(zavrikon-bench "${CMAKE_CURRENT_LIST_DIR}/reader_bench.cpp")
target_link_libraries(zavrikon-bench PRIVATE zvprogram)
add_executable(zavrikon-gen-export "${CMAKE_CURRENT_LIST_DIR}/gen_export.cpp")
