# detect_software over 10 000 folders below the Maxon, Pixologic and CELSYS
# trees, against find walks with the same depth limits.
add_executable(bench_software ${CMAKE_CURRENT_LIST_DIR}/software_detect.cpp)
target_link_libraries(bench_software PRIVATE varneo_core varneo_platform)
target_include_directories(bench_software PRIVATE ${CMAKE_SOURCE_DIR}/tests)
