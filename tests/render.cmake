# One smoke run of the renderer per example study: every output it writes, at scales 1 and 2.
set(ZV_EX "${CMAKE_SOURCE_DIR}/examples")
set(ZV_EX_OUT "${CMAKE_BINARY_DIR}/example")
add_test(NAME example_vsoln COMMAND zavrikon-render --kind vsoln "${ZV_EX}/feeder_f2_vsoln.csv"
         --plot 3:v --plot 4:v --plot 3:i --plot 12:v --export "${ZV_EX_OUT}_vsoln.bmp"
         --export "${ZV_EX_OUT}_vsoln.png" --export "${ZV_EX_OUT}_vsoln.svg" --data "${ZV_EX_OUT}_vsoln.csv"
         --output-scale 2 --export "${ZV_EX_OUT}_vsoln@2.png" --export "${ZV_EX_OUT}_vsoln@2.svg")
add_test(NAME example_isoln COMMAND zavrikon-render --kind isoln "${ZV_EX}/feeder_f2_isoln.csv"
         --plot 2,3 --plot 2,4 --plot 1,2 --export "${ZV_EX_OUT}_isoln.bmp"
         --export "${ZV_EX_OUT}_isoln.png" --export "${ZV_EX_OUT}_isoln.svg" --data "${ZV_EX_OUT}_isoln.csv"
         --output-scale 2 --export "${ZV_EX_OUT}_isoln@2.png" --export "${ZV_EX_OUT}_isoln@2.svg")
add_test(NAME example_zsoln COMMAND zavrikon-render --kind zsoln "${ZV_EX}/feeder_f2_zsoln.csv"
         --plot 3,3 --plot 4,4 --plot 3,4 --export "${ZV_EX_OUT}_zsoln.bmp"
         --export "${ZV_EX_OUT}_zsoln.png" --export "${ZV_EX_OUT}_zsoln.svg" --data "${ZV_EX_OUT}_zsoln.csv"
         --output-scale 2 --export "${ZV_EX_OUT}_zsoln@2.png" --export "${ZV_EX_OUT}_zsoln@2.svg")

# The report's web page of each example study in headless Chromium (label browser: a machine
# without Chromium leaves them out by name, ctest -LE browser; with the label, a missing Chromium
# fails). Each leaves its page and a 1280 px wide screenshot of it in browser/.
find_program(ZV_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
set(ZV_PAGE_TEST ${ZV_SYSTEM_PYTHON3} "${CMAKE_SOURCE_DIR}/tests/browser/page_test.py" $<TARGET_FILE:zavrikon-report>
    "${CMAKE_BINARY_DIR}/browser")
add_test(NAME browser_page_vsoln COMMAND ${ZV_PAGE_TEST} feeder_f2_vsoln 14 -- "${ZV_EX}/feeder_f2_vsoln.csv"
         --kv 13.8 --isc-il 35)
add_test(NAME browser_page_isoln COMMAND ${ZV_PAGE_TEST} feeder_f2_isoln 6 -- "${ZV_EX}/feeder_f2_isoln.csv"
         --kv 13.8 --isc-il 35)
add_test(NAME browser_page_zsoln COMMAND ${ZV_PAGE_TEST} feeder_f2_zsoln 3 -- "${ZV_EX}/feeder_f2_zsoln.csv")
set_tests_properties(browser_page_vsoln browser_page_isoln browser_page_zsoln PROPERTIES LABELS browser TIMEOUT 300)
# Two cases compared (--against): the change columns sort as the others.
add_test(NAME browser_page_against COMMAND ${ZV_PAGE_TEST} plant_against 4 -- "${CMAKE_SOURCE_DIR}/tests/data/plant_after_vsoln.csv"
         --against "${CMAKE_SOURCE_DIR}/tests/data/plant_before_vsoln.csv" --kv 13.8 --isc-il 10)
set_tests_properties(browser_page_against PROPERTIES LABELS browser TIMEOUT 300)
