# The Blender commands through varneo-invoke with Debian's Blender behind the
# Windows install layout: both Work File creations (then a second Blender run
# reads the new file back) and the Publish collections. Run by ctest with -P
# (native build only).
string(RANDOM LENGTH 8 run_id)
set(WORK "${WORK}-${run_id}")
file(REMOVE_RECURSE ${WORK})
set(root "${WORK}/Drive/Film")
file(MAKE_DIRECTORY ${WORK}/config/site.pellmar.varneo ${WORK}/data ${root}
     "${WORK}/pf/Blender Foundation/Blender 3.4" "${WORK}/pf/Adobe/Adobe Photoshop 2024")
file(CREATE_LINK ${BLENDER} "${WORK}/pf/Blender Foundation/Blender 3.4/blender.exe" SYMBOLIC)
file(TOUCH "${WORK}/pf/Adobe/Adobe Photoshop 2024/Photoshop.exe")
file(WRITE ${WORK}/config/site.pellmar.varneo/project-drive-roots.json
     "{\"roots\":[{\"project_id\":\"P-1\",\"root_path\":\"${root}\"}]}")

# A Publish made by a fixture script.
file(MAKE_DIRECTORY ${root}/Publish)
execute_process(
  COMMAND ${BLENDER} --background --factory-startup --python-exit-code 3 --python-expr
          "import bpy\nfor n in ['漢字', 'Décor']: bpy.context.scene.collection.children.link(bpy.data.collections.new(n))\nbpy.ops.wm.save_as_mainfile(filepath='${root}/Publish/Chair_p.blend')\n"
  OUTPUT_QUIET ERROR_VARIABLE fixture_err RESULT_VARIABLE fixture_rc)
if(NOT fixture_rc EQUAL 0)
  message(FATAL_ERROR "the Publish fixture was not made: ${fixture_err}")
endif()

set(ids "\"projectId\":\"P-1\",\"taskId\":\"T-1\"")
string(CONCAT input
  "{\"command\":\"provision_blender_task_work_file\",\"args\":{${ids},\"relativePath\":\"02_PRODUCTION/WORK/Shot_010.blend\",\"fileName\":\"Shot_010.blend\",\"requiredVersion\":\"3.4\"}}\n"
  "{\"command\":\"provision_blender_task_work_file\",\"args\":{${ids},\"relativePath\":\"02_PRODUCTION/WORK/Shot_010.blend\",\"fileName\":\"Shot_010.blend\",\"requiredVersion\":\"9.9\",\"template\":null}}\n"
  "{\"command\":\"provision_blender_task_work_file\",\"args\":{${ids},\"relativePath\":\"x.blend\",\"fileName\":\"x.blend\",\"template\":{}}}\n"
  "{\"command\":\"provision_task_work_file\",\"args\":{\"projectId\":\"P-1\",\"taskId\":\"T-2\",\"softwareId\":\"photoshop\",\"relativePath\":\"02_PRODUCTION/WORK/Paint.psd\",\"fileName\":\"Paint.psd\",\"requiredVersion\":null,\"template\":[1,2,3]}}\n"
  "{\"command\":\"provision_task_work_file\",\"args\":{\"projectId\":\"P-1\",\"taskId\":\"T-2\",\"softwareId\":\"photoshop\",\"relativePath\":\"02_PRODUCTION/WORK/Paint.psd\",\"fileName\":\"Paint.psd\"}}\n"
  "{\"command\":\"provision_task_work_file\",\"args\":{\"projectId\":\"P-1\",\"taskId\":\"T-3\",\"softwareId\":\"krita\",\"relativePath\":\"a.kra\",\"fileName\":\"a.kra\"}}\n"
  "{\"command\":\"list_task_file_links\"}\n"
  "{\"command\":\"inspect_blender_publish_collections\",\"args\":{\"projectId\":\" P-1 \",\"relativePath\":\"Publish\\\\Chair_p.blend\",\"requiredVersion\":\"3.4\"}}\n"
  "{\"command\":\"inspect_blender_publish_collections\",\"args\":{\"projectId\":\"P-1\"}}\n")
file(WRITE ${WORK}/input.jsonl "${input}")

set(blend_info "\"task_id\":\"T-1\",\"software_id\":\"blender\",\"software_name\":\"Blender\",\"file_name\":\"Shot_010.blend\",\"project_id\":\"P-1\",\"project_relative_path\":\"02_PRODUCTION/WORK/Shot_010.blend\",\"inside_project_drive\":true,\"modified_unix_ms\":N,\"exists\":true")
set(psd_info "\"task_id\":\"T-2\",\"software_id\":\"photoshop\",\"software_name\":\"Photoshop\",\"file_name\":\"Paint.psd\",\"project_id\":\"P-1\",\"project_relative_path\":\"02_PRODUCTION/WORK/Paint.psd\",\"inside_project_drive\":true,\"modified_unix_ms\":N,\"exists\":true")
string(CONCAT expected
  "ok {${blend_info}}\n"
  "ok {${blend_info}}\n"
  "err invalid args `template` for command `provision_blender_task_work_file`: missing field `resolutionX`\n"
  "err invalid args `template` for command `provision_task_work_file`: invalid length 3, expected struct BlenderWorkfileTemplate with 11 elements\n"
  "ok {${psd_info}}\n"
  "err La création automatique n'est pas disponible pour cette application.\n"
  "ok [{${blend_info}},{${psd_info}}]\n"
  "ok {\"source_relative_path\":\"Publish/Chair_p.blend\",\"collections\":[\"Collection\",\"Décor\",\"漢字\"]}\n"
  "err invalid args `relativePath` for command `inspect_blender_publish_collections`: command inspect_blender_publish_collections missing required key relativePath\n")

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env XDG_CONFIG_HOME=${WORK}/config XDG_DATA_HOME=${WORK}/data
          PROGRAMFILES=${WORK}/pf ${INVOKE}
  INPUT_FILE ${WORK}/input.jsonl
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "varneo-invoke exited with ${rc}: ${err}")
endif()
# Blender shares the program's standard output (it is not captured): only the
# answer lines are compared.
string(REGEX MATCHALL "(ok|err) [^\n]*\n" answers "${out}")
string(JOIN "" got ${answers})
string(REGEX REPLACE "\"modified_unix_ms\":[0-9]+" "\"modified_unix_ms\":N" got "${got}")
if(NOT got STREQUAL expected)
  message(FATAL_ERROR "transcript differs.\n--- got:\n${got}--- expected:\n${expected}--- stderr:\n${err}")
endif()

file(SIZE ${root}/02_PRODUCTION/WORK/Paint.psd psd_size)
if(NOT psd_size EQUAL 6220840)
  message(FATAL_ERROR "Paint.psd holds ${psd_size} bytes")
endif()

# The Work File as Blender reads it: the default template applied.
string(CONCAT read_back
  "import bpy\n"
  "s = bpy.context.scene\n"
  "print('SCENE', s.name, [c.name for c in s.collection.children], len(bpy.data.objects),"
  " s.render.resolution_x, s.render.resolution_y, s.render.fps, s.frame_start, s.frame_end,"
  " s['varneo_template_version'], s['varneo_file_role'], s['varneo_template_resolution'],"
  " s['varneo_template_fps'])\n")
execute_process(
  COMMAND ${BLENDER} --background --factory-startup ${root}/02_PRODUCTION/WORK/Shot_010.blend
          --python-exit-code 3 --python-expr "${read_back}"
  OUTPUT_VARIABLE blender_out
  ERROR_VARIABLE blender_err
  RESULT_VARIABLE blender_rc)
set(scene_line "SCENE Shot_010 ['Ch_', 'Env_', 'Props_'] 0 1920 1080 24 1001 2000 1 WORK 1920x1080 24")
string(FIND "${blender_out}" "${scene_line}\n" at)
if(NOT blender_rc EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "the Work File reads back otherwise (${blender_rc}):\n${blender_out}\n${blender_err}")
endif()
file(REMOVE_RECURSE ${WORK})
