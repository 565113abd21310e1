# The background Blender runner's own cost: a real Blender run through it
# against the same command timed by /usr/bin/time.
add_executable(bench_blender_runs ${CMAKE_CURRENT_LIST_DIR}/blender_background_run.cpp)
target_link_libraries(bench_blender_runs PRIVATE varneo_core varneo_platform)
