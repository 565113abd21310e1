# A blender.exe whose saved Work File another program holds (see held_save_blender.cpp).
if(WIN32)
  add_executable(varneo_held_save_blender ${CMAKE_CURRENT_LIST_DIR}/held_save_blender.cpp)
  set_target_properties(varneo_held_save_blender PROPERTIES OUTPUT_NAME held-save-blender)
endif()
