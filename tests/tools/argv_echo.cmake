# argv-echo: records the arguments it was started with (see argv_echo.cpp).
add_executable(varneo_argv_echo ${CMAKE_CURRENT_LIST_DIR}/argv_echo.cpp)
set_target_properties(varneo_argv_echo PROPERTIES OUTPUT_NAME argv-echo)
target_include_directories(varneo_argv_echo PRIVATE ${CMAKE_SOURCE_DIR}/tests)
if(WIN32)
  target_link_libraries(varneo_argv_echo PRIVATE shell32)
endif()
