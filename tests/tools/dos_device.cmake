# A drive letter for the running Wine session (Drive discovery tests).
if(WIN32)
  add_executable(dos_device ${CMAKE_CURRENT_LIST_DIR}/dos_device.cpp)
  set_target_properties(dos_device PROPERTIES OUTPUT_NAME dos-device)
  target_link_options(dos_device PRIVATE -municode)
endif()
