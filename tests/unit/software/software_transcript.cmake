# The five software commands through varneo-invoke over one fixture machine.
# Natively the Program Files folders are the work folder's; under Wine the
# fixture goes into the prefix's own C:\Program Files with its names in other
# letter cases, which Windows matches (hence the test's resource lock). The
# applications are argv-echo copies, the URL opener records its arguments.
string(RANDOM LENGTH 8 run_id)
set(WORK "${WORK}-${run_id}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/config ${WORK}/data "${WORK}/a b")
file(WRITE "${WORK}/a b/c d.psd" "psd")

if(TARGET_OS STREQUAL "windows")
  execute_process(COMMAND ${EMULATOR} winepath -u "C:\\Program Files" OUTPUT_VARIABLE pf
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(pf STREQUAL "" OR NOT IS_DIRECTORY "${pf}")
    message(FATAL_ERROR "the prefix's Program Files folder was not found")
  endif()
  set(shown_root "C:\\Program Files")
  set(sep "\\")
  set(names "blender foundation/Blender 4.2/BLENDER.EXE" "ADOBE/Adobe Photoshop 2025/photoshop.EXE"
            "krita (X64)/BIN/Krita.EXE" "MAXON/ZBrush 2024/zbrush.exe" "celsys/Deep/a/ClipStudioPaint.EXE")
  string(REPLACE "/" "\\" picked "Z:${WORK}/a b/c d.psd")
  string(REPLACE "/" "\\" echo_log "Z:${WORK}/argv.log")
  set(env_args)
else()
  set(pf "${WORK}/Program Files")
  set(shown_root "${pf}")
  set(sep "/")
  set(names "Blender Foundation/Blender 4.2/blender.exe" "Adobe/Adobe Photoshop 2025/Photoshop.exe"
            "Krita (x64)/bin/krita.exe" "Maxon/ZBrush 2024/ZBrush.exe" "CELSYS/Deep/a/ClipStudioPaint.EXE")
  set(picked "${WORK}/a b/c d.psd")
  set(echo_log "${WORK}/argv.log")
  set(env_args "PROGRAMFILES=${pf}" "PROGRAMFILES(X86)=${WORK}/Program Files (x86)" "LOCALAPPDATA=${WORK}/Local")
endif()
set(made)
foreach(name ${names})
  get_filename_component(folder "${pf}/${name}" DIRECTORY)
  string(REGEX REPLACE "/.*" "" top "${name}")
  list(APPEND made "${pf}/${top}")
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE ${ECHO} "${pf}/${name}")
  file(CHMOD "${pf}/${name}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()

# A path as the answers write it: the root as detection saw it, the rules'
# own spelling of fixed names, JSON-escaped.
function(shown out relative)
  string(REPLACE "/" "${sep}" p "${shown_root}/${relative}")
  string(REPLACE "\\" "\\\\" p "${p}")
  set(${out} "${p}" PARENT_SCOPE)
endfunction()
shown(blender_exe "Blender Foundation/Blender 4.2/blender.exe")
shown(photoshop_exe "Adobe/Adobe Photoshop 2025/Photoshop.exe")
shown(krita_exe "Krita (x64)/bin/krita.exe")
shown(zbrush_exe "Maxon/ZBrush 2024/ZBrush.exe")
# Found by the search: the file's name as the folder listing gives it.
shown(clip_exe "CELSYS/Deep/a/ClipStudioPaint.EXE")
string(REPLACE "\\" "\\\\" picked_json "${picked}")

# Functions, not macros: a macro would read the paths' backslashes as escapes.
function(missing id name url)
  string(APPEND detected "{\"id\":\"${id}\",\"name\":\"${name}\",\"installed\":false,\"executable_path\":null,"
                         "\"version_label\":null,\"available_versions\":[],\"official_download_url\":\"${url}\"},")
  set(detected "${detected}" PARENT_SCOPE)
endfunction()
function(installed id name exe label versions url)
  string(APPEND detected "{\"id\":\"${id}\",\"name\":\"${name}\",\"installed\":true,\"executable_path\":\"${exe}\","
                         "\"version_label\":\"${label}\",\"available_versions\":[${versions}],"
                         "\"official_download_url\":\"${url}\"},")
  set(detected "${detected}" PARENT_SCOPE)
endfunction()
set(detected "[")
installed(blender Blender "${blender_exe}" "Blender 4.2" "\"4.2\"" "https://www.blender.org/download/")
installed(photoshop Photoshop "${photoshop_exe}" "Adobe Photoshop 2025" "\"Adobe Photoshop 2025\""
          "https://www.adobe.com/products/photoshop.html")
missing(after-effects "After Effects" "https://www.adobe.com/products/aftereffects.html")
missing(premiere "Premiere Pro" "https://www.adobe.com/products/premiere.html")
missing(illustrator Illustrator "https://www.adobe.com/products/illustrator.html")
missing(substance-painter "Substance 3D Painter" "https://www.adobe.com/products/substance3d/apps/painter.html")
installed(clip-studio-paint "Clip Studio Paint" "${clip_exe}" "PRO / EX" "\"PRO / EX\""
          "https://www.clipstudio.net/en/dl/")
installed(krita Krita "${krita_exe}" "Installed" "\"Installed\"" "https://krita.org/en/download/")
installed(zbrush ZBrush "${zbrush_exe}" "ZBrush 2024" "\"ZBrush 2024\"" "https://www.maxon.net/en/zbrush")
string(REGEX REPLACE ",$" "]" detected "${detected}")

string(CONCAT input
  "{\"command\":\"detect_software\"}\n"
  "{\"command\":\"check_software_requirement\",\"args\":{\"softwareId\":\"blender\",\"requiredVersion\":\"04.2\"}}\n"
  "{\"command\":\"check_software_requirement\",\"args\":{\"softwareId\":\"blender\",\"requiredVersion\":\"4.x\"}}\n"
  "{\"command\":\"check_software_requirement\",\"args\":{\"softwareId\":\"krita\",\"requiredVersion\":null}}\n"
  "{\"command\":\"launch_software\",\"args\":{\"softwareId\":\"blender\",\"requiredVersion\":\"3.5\"}}\n"
  "{\"command\":\"launch_software\",\"args\":{\"softwareId\":\"krita\"}}\n"
  "{\"command\":\"pick_and_open_file\",\"args\":{\"softwareId\":\"illustrator\"},\"dialog\":\"${picked_json}\"}\n"
  "{\"command\":\"pick_and_open_file\",\"args\":{\"softwareId\":\"krita\"},\"dialog\":null}\n"
  "{\"command\":\"pick_and_open_file\",\"args\":{\"softwareId\":\"photoshop\"},\"dialog\":\"${picked_json}\"}\n"
  "{\"command\":\"open_official_software_download\",\"args\":{\"softwareId\":\"Blender\"}}\n"
  "{\"command\":\"open_official_software_download\",\"args\":{\"softwareId\":\"zbrush\"}}\n")
file(WRITE ${WORK}/input.jsonl "${input}")
string(CONCAT expected
  "ok ${detected}\n"
  "ok {\"software_id\":\"blender\",\"required_version\":\"4.2\",\"compatible\":true,\"detected_versions\":[\"4.2\"],"
  "\"selected_version\":\"4.2\"}\n"
  "err La version Blender du projet doit être au format major.minor, par exemple 5.2.\n"
  "ok {\"software_id\":\"krita\",\"required_version\":null,\"compatible\":true,\"detected_versions\":[\"Installed\"],"
  "\"selected_version\":\"Installed\"}\n"
  "err Blender 3.5 est obligatoire pour ce projet. Versions détectées sur cette machine : 4.2.\n"
  "ok null\n"
  "err Illustrator n'est pas détecté sur cette machine.\n"
  "ok null\n"
  "ok {\"software_id\":\"photoshop\",\"software_name\":\"Photoshop\",\"file_path\":\"${picked_json}\"}\n"
  "err Application non supportée par Varneo Desktop.\n"
  "ok null\n")

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env XDG_CONFIG_HOME=${WORK}/config XDG_DATA_HOME=${WORK}/data ${env_args}
          "PATH=${OPENER_DIR}:$ENV{PATH}" "VARNEO_URL_LOG=${WORK}/url.log" "VARNEO_ARGV_ECHO_LOG=${echo_log}"
          ${EMULATOR} ${INVOKE}
  INPUT_FILE ${WORK}/input.jsonl
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE rc)

# What the started programs received: krita nothing, photoshop the picked
# path as one argument; the opener one argument, the address.
string(HEX "${picked}" picked_hex)
string(TOLOWER "${picked_hex}" picked_hex)
# The two programs start independently, so their lines may come in either order.
set(want_args "0" "1 ${picked_hex}")
list(SORT want_args)
set(want_urls "1:https://www.maxon.net/en/zbrush\n")
foreach(i RANGE 100)
  set(args "")
  set(urls "")
  if(EXISTS ${WORK}/argv.log)
    file(STRINGS ${WORK}/argv.log args)
    list(SORT args)
  endif()
  if(EXISTS ${WORK}/url.log)
    file(READ ${WORK}/url.log urls)
  endif()
  if(args STREQUAL want_args AND urls STREQUAL want_urls)
    break()
  endif()
  execute_process(COMMAND sleep 0.1)
endforeach()
if(TARGET_OS STREQUAL "windows")
  file(REMOVE_RECURSE ${made})
endif()

if(NOT rc EQUAL 0)
  message(FATAL_ERROR "varneo-invoke exited with ${rc}: ${err}")
endif()
if(NOT out STREQUAL expected)
  file(WRITE ${WORK}/transcript.txt "${out}")
  message(FATAL_ERROR "transcript differs (${WORK}/transcript.txt).\n--- got:\n${out}--- expected:\n${expected}--- stderr:\n${err}")
endif()
# The dialog was shown for the two installed applications only.
string(REGEX MATCHALL "dialog file [^\n]*" dialogs "${err}")
set(want_dialogs "dialog file Varneo · Ouvrir dans Krita [Krita: kra ora psd]"
                 "dialog file Varneo · Ouvrir dans Photoshop [Photoshop: psd psb]")
if(NOT dialogs STREQUAL want_dialogs)
  message(FATAL_ERROR "dialogs shown: ${dialogs}")
endif()
if(NOT args STREQUAL want_args)
  message(FATAL_ERROR "the applications received:\n${args}\n--- expected:\n${want_args}")
endif()
if(NOT urls STREQUAL want_urls)
  message(FATAL_ERROR "the URL opener received:\n${urls}--- expected:\n${want_urls}")
endif()
file(REMOVE_RECURSE ${WORK})
