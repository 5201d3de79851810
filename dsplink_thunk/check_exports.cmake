# Build-time check: the functions that LIBRARY exports are exactly the thunk
# names of TABLE.  Run with cmake -DLIBRARY=... -DTABLE=... -DNM=... -P.
file(STRINGS "${TABLE}" rows REGEX "^DSPLINK_THUNK\\(")
set(expected "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "^DSPLINK_THUNK\\(([A-Za-z0-9_]+),.*" "\\1" name "${row}")
  list(APPEND expected "${name}")
endforeach()

execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
  OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} could not list the exports of ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(exported "")
foreach(line IN LISTS lines)
  # "ADDRESS T name": T/t text, W/w weak code; data and absolute symbols of
  # the run-time are not functions of ours.
  if(line MATCHES "^[0-9a-fA-F]+ [TW] ([^ ]+)$")
    list(APPEND exported "${CMAKE_MATCH_1}")
  endif()
endforeach()

list(SORT expected)
list(SORT exported)
set(missing ${expected})
list(REMOVE_ITEM missing ${exported})
set(extra ${exported})
list(REMOVE_ITEM extra ${expected})
list(LENGTH expected count)
if(missing OR extra OR NOT count EQUAL 26)
  message(FATAL_ERROR "${LIBRARY} must export exactly the 26 thunks of ${TABLE}: "
                      "table has ${count}, missing: [${missing}], not in the table: [${extra}]")
endif()
