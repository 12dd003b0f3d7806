# One smoke run of the renderer per example study.
set(ZV_EX "${CMAKE_SOURCE_DIR}/examples")
add_test(NAME example_vsoln COMMAND zavrikon-render --kind vsoln "${ZV_EX}/feeder_f2_vsoln.csv"
         --plot 3:v --plot 4:v --plot 3:i --plot 12:v --export "${CMAKE_BINARY_DIR}/example_vsoln.bmp")
add_test(NAME example_isoln COMMAND zavrikon-render --kind isoln "${ZV_EX}/feeder_f2_isoln.csv"
         --plot 2,3 --plot 2,4 --plot 1,2 --export "${CMAKE_BINARY_DIR}/example_isoln.bmp")
add_test(NAME example_zsoln COMMAND zavrikon-render --kind zsoln "${ZV_EX}/feeder_f2_zsoln.csv"
         --plot 3,3 --plot 4,4 --plot 3,4 --export "${CMAKE_BINARY_DIR}/example_zsoln.bmp")
