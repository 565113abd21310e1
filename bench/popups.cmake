# Pop-up show latency and the memory of three open pop-ups, with the shell's
# real window host, page and scheme; needs an X server (see README).
if(TARGET varneo_desktop)
  add_executable(bench_popups ${CMAKE_CURRENT_LIST_DIR}/popups.cpp)
  target_link_libraries(bench_popups PRIVATE varneo_desktop)
endif()
