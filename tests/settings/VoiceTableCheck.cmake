# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the voice table's generator on the real table (must pass) and on spoiled copies of it
# (each must fail with one line naming the problem).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${PYTHON} ${GENERATOR} ${TABLE} ${WORK}/good RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the project's voice table was refused")
endif()

file(READ ${TABLE} table)
string(REPLACE "\tvixl\t" "\tvixm\t" twice "${table}")
string(REPLACE "\tyes\than\tcmn-latn-pinyin+f3\t56" "\tno\than\tcmn-latn-pinyin+f3\t56" nodefault "${table}")
string(REPLACE "zh:FEMALE3" "zh:FEMALE9" badtype "${table}")
string(REPLACE "\t0.82\t" "\tslow\t" badrate "${table}")
foreach(case twice nodefault badtype badrate)
  file(WRITE ${WORK}/${case}.tsv "${${case}}")
  execute_process(COMMAND ${PYTHON} ${GENERATOR} ${WORK}/${case}.tsv ${WORK}/${case}
                  RESULT_VARIABLE result ERROR_VARIABLE error)
  if(result EQUAL 0)
    message(FATAL_ERROR "${case}: a spoiled table was accepted")
  endif()
  string(STRIP "${error}" error)
  if(error MATCHES "\n" OR NOT error MATCHES "^make_voice_tables.py: ")
    message(FATAL_ERROR "${case}: not one line of reason: ${error}")
  endif()
  message(STATUS "${case}: ${error}")
endforeach()
