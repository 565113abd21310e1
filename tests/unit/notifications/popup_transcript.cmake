# A scripted pop-up session through varneo-invoke and its fake window host:
# the main page's two commands, the pop-up page's four from the pop-up's
# windows and origins, and the access rules' refusals. Run by ctest with -P.
set(here ${CMAKE_CURRENT_LIST_DIR})
string(RANDOM LENGTH 8 run_id)
set(WORK "${WORK}-${run_id}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/config ${WORK}/data)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env XDG_CONFIG_HOME=${WORK}/config XDG_DATA_HOME=${WORK}/data ${EMULATOR} ${INVOKE}
  INPUT_FILE ${here}/popup_session.jsonl
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "varneo-invoke exited with ${rc}: ${err}")
endif()
# The icon's data URL is checked by the unit tests; here only its form.
string(REGEX REPLACE "data:image/png;base64,[A-Za-z0-9+/]+=*" "@ICON@" out "${out}")
file(READ ${here}/popup_session.golden expected)
if(NOT out STREQUAL expected)
  file(WRITE ${WORK}/transcript.txt "${out}")
  message(FATAL_ERROR "transcript differs (${WORK}/transcript.txt).\n--- got:\n${out}--- expected:\n${expected}--- stderr:\n${err}")
endif()
file(REMOVE_RECURSE ${WORK})
