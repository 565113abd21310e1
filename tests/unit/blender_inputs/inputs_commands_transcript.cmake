# The three Blender Inputs commands through varneo-invoke, with Debian's
# Blender behind the Windows install layout and its window under the X
# display. A start-up script plays the artist: once the Inputs script has run
# it saves W when W holds Inputs, then it closes Blender. Run by ctest with -P (native
# build only).
if(NOT DEFINED ENV{DISPLAY})
  message("skipped: Blender's window needs an X display")
  return()
endif()
string(RANDOM LENGTH 8 run_id)
set(WORK "${WORK}-${run_id}")
file(REMOVE_RECURSE ${WORK})
set(root "${WORK}/Drive/Film")
set(work_file "${root}/Shots/SH010/sh010_w.blend")
file(MAKE_DIRECTORY ${WORK}/config/site.pellmar.varneo ${WORK}/data ${WORK}/home ${WORK}/scripts/startup
     "${WORK}/pf/Blender Foundation/Blender 3.4" ${root}/Shots/SH010 ${root}/Assets/Chair)
file(CREATE_LINK ${BLENDER} "${WORK}/pf/Blender Foundation/Blender 3.4/blender.exe" SYMBOLIC)
file(WRITE ${WORK}/config/site.pellmar.varneo/project-drive-roots.json
     "{\"roots\":[{\"project_id\":\"P-1\",\"root_path\":\"${root}\"}]}")
file(WRITE ${WORK}/config/site.pellmar.varneo/task-file-links.json
     "{\"links\":[{\"task_id\":\"T-1\",\"software_id\":\"blender\",\"software_name\":\"Blender\",\"file_path\":\"${work_file}\",\"project_id\":\"P-1\",\"project_relative_path\":\"Shots/SH010/sh010_w.blend\"}]}")
file(WRITE ${WORK}/scripts/startup/artist.py
     "import os, bpy\n"
     "def artist():\n"
     "    if 'VARNEO_INPUTS' in bpy.data.collections:\n"
     "        bpy.ops.wm.save_mainfile()\n"
     "    os._exit(0)\n"
     "def register():\n"
     "    bpy.app.timers.register(artist, first_interval=1.0, persistent=True)\n"
     "def unregister():\n"
     "    pass\n")

execute_process(
  COMMAND ${BLENDER} --background --factory-startup --python-exit-code 3 --python-expr
          "import bpy\nbpy.ops.wm.read_factory_settings(use_empty=True)\nc = bpy.data.collections.new('Chair')\nbpy.context.scene.collection.children.link(c)\nc.objects.link(bpy.data.objects.new('Seat', bpy.data.meshes.new('Seat')))\nbpy.ops.wm.save_as_mainfile(filepath='${root}/Assets/Chair/chair_p.blend')\nbpy.ops.wm.read_factory_settings(use_empty=True)\nbpy.ops.wm.save_as_mainfile(filepath='${work_file}')\n"
  OUTPUT_QUIET ERROR_VARIABLE fixture_err RESULT_VARIABLE fixture_rc)
if(NOT fixture_rc EQUAL 0)
  message(FATAL_ERROR "the fixtures were not made: ${fixture_err}")
endif()
file(MD5 ${root}/Assets/Chair/chair_p.blend md5)
string(TOUPPER ${md5} md5_upper)

# Blender processes of this run still alive (the artist closes them).
function(wait_for_blender_to_close)
  execute_process(COMMAND sh -c "for i in $(seq 600); do found=; for p in /proc/[0-9]*; do [ \"$(cat $p/comm 2>/dev/null)\" = blender.exe ] && tr '\\\\0' ' ' < $p/cmdline 2>/dev/null | grep -qF -- \"$0\" && found=1; done; [ -z \"$found\" ] && exit 0; sleep 0.1; done; exit 1" "${WORK}"
                  RESULT_VARIABLE gone)
  if(NOT gone EQUAL 0)
    message(FATAL_ERROR "Blender did not close")
  endif()
endfunction()

# One varneo-invoke per step, so that the artist has closed Blender before the
# next step opens it again.
function(invoke)
  string(JOIN "" expected ${ARGN})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env XDG_CONFIG_HOME=${WORK}/config XDG_DATA_HOME=${WORK}/data HOME=${WORK}/home
            BLENDER_USER_SCRIPTS=${WORK}/scripts PROGRAMFILES=${WORK}/pf ${INVOKE}
    INPUT_FILE ${WORK}/input.jsonl
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "varneo-invoke exited with ${rc}: ${err}")
  endif()
  wait_for_blender_to_close()
  # Blender shares the program's standard output: only answer lines count.
  string(REGEX MATCHALL "(ok|err) [^\n]*\n" answers "${out}")
  string(JOIN "" got ${answers})
  if(NOT got STREQUAL expected)
    message(FATAL_ERROR "transcript differs.\n--- got:\n${got}--- expected:\n${expected}--- stdout:\n${out}--- stderr:\n${err}")
  endif()
endfunction()

set(ids "\"projectId\":\"P-1\",\"taskId\":\"T-1\"")
set(link "\"command\":\"open_task_with_blender_input_link\"")
set(publish "\"publishFileId\":\"PUB-1\",\"sourceRelativePath\":\"Assets\\\\Chair\\\\chair_p.blend\",\"requiredVersion\":\"3.4\"")
set(fingerprint "\"expectedMd5\":\"${md5_upper}\",\"versionNumber\":3")
set(inspect "{\"command\":\"inspect_task_blender_inputs\",\"args\":{${ids},\"requiredVersion\":null}}\n")
set(no_inputs "ok {\"inputs\":[]}\n")

file(WRITE ${WORK}/input.jsonl
  "${inspect}"
  "{${link},\"args\":{${ids},\"inputId\":\"a/../../Shots\",${publish},\"collectionName\":\"Chair\",${fingerprint}}}\n"
  "{${link},\"args\":{${ids},\"inputId\":\"IN-1\",${publish},\"collectionName\":\"Chair\",\"expectedMd5\":\"${md5}\",\"versionNumber\":0}}\n"
  "{${link},\"args\":{${ids},\"inputId\":\"IN-1\",\"publishFileId\":\"PUB-1\",\"sourceRelativePath\":\"Assets/Chair/gone_p.blend\",\"collectionName\":\"Chair\",${fingerprint}}}\n"
  "{${link},\"args\":{${ids},\"inputId\":\"IN-1\",${publish},\"collectionName\":\"Chair\",\"expectedMd5\":\"${md5}\",\"versionNumber\":-1}}\n"
  "{\"command\":\"open_task_with_blender_input_unlink\",\"args\":{${ids},\"inputId\":\"  \"}}\n"
  "{${link},\"args\":{${ids},\"inputId\":\"IN-1\",${publish},\"collectionName\":\"Sofa\",${fingerprint}}}\n")
invoke("${no_inputs}"
  "err Identifiant de Task invalide.\n"
  "err Empreinte du Publish manquante. Actualise les Inputs.\n"
  "err Le Publish n'est pas encore synchronisé sur ce poste.\n"
  "err invalid args `versionNumber` for command `open_task_with_blender_input_link`: invalid value: integer `-1`, expected u32\n"
  "err Identifiant de Task invalide.\n"
  "err The selected Collection no longer exists in P.\n")

file(WRITE ${WORK}/input.jsonl
  "{${link},\"args\":{${ids},\"inputId\":\"IN-1\",${publish},\"collectionName\":\"Chair\",${fingerprint}}}\n")
invoke("ok {\"work_file_name\":\"sh010_w.blend\",\"source_file_name\":\"chair_p.blend\",\"collection_name\":\"Chair\",\"blender_relative_path\":\"//../../.varneo/inputs/IN-1/PUB-1/Input.blend\"}\n")

file(WRITE ${WORK}/input.jsonl
  "${inspect}"
  "{\"command\":\"open_task_with_blender_input_unlink\",\"args\":{${ids},\"inputId\":\"IN-1\",\"requiredVersion\":\"3.4\"}}\n")
invoke("ok {\"inputs\":[{\"collection_name\":\"Chair\",\"has_override\":false,\"input_id\":\"IN-1\",\"pinned\":true,\"present\":true,\"publish_id\":\"PUB-1\",\"version_number\":3}]}\n"
       "ok null\n")

file(WRITE ${WORK}/input.jsonl "${inspect}")
invoke("${no_inputs}")

# The cache entry stays; the traversal id wrote nothing.
file(READ ${root}/.varneo/inputs/IN-1/PUB-1/Input.json manifest)
file(MD5 ${root}/.varneo/inputs/IN-1/PUB-1/Input.blend snapshot_md5)
set(expected_manifest "{\"source_md5\": \"${md5}\", \"snapshot_md5\": \"${snapshot_md5}\", \"publish_id\": \"PUB-1\", \"version_number\": 3}")
if(NOT manifest STREQUAL expected_manifest)
  message(FATAL_ERROR "Input.json holds ${manifest}")
endif()
file(GLOB_RECURSE written LIST_DIRECTORIES true RELATIVE ${root}/.varneo ${root}/.varneo/*)
list(SORT written)
if(NOT written STREQUAL "inputs;inputs/IN-1;inputs/IN-1/PUB-1;inputs/IN-1/PUB-1/Input.blend;inputs/IN-1/PUB-1/Input.json")
  message(FATAL_ERROR "under .varneo: ${written}")
endif()
file(REMOVE_RECURSE ${WORK})
