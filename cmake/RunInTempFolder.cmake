# cmake [-DEMULATOR=command] -DPROGRAM=exe -DSCRIPT=file [-DARGUMENT=text] -DFOLDER=dir -DEXPECT=regex
#       -P RunInTempFolder.cmake
# Runs PROGRAM SCRIPT [ARGUMENT] in a fresh, empty working folder FOLDER and
# fails unless it exits with 0, prints something matching EXPECT and leaves
# the folder empty (an example writes files only when asked).  A cross build
# passes its emulator (a list: program and options) to run PROGRAM through.
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER})
set(command ${EMULATOR} ${PROGRAM} ${SCRIPT})
if(DEFINED ARGUMENT)
  list(APPEND command ${ARGUMENT})
endif()
execute_process(COMMAND ${command} WORKING_DIRECTORY ${FOLDER}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "${out}${err}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${SCRIPT} failed (${status}) in ${FOLDER}")
endif()
if(NOT out MATCHES "${EXPECT}")
  message(FATAL_ERROR "${SCRIPT} printed nothing that matches ${EXPECT}")
endif()
file(GLOB left ${FOLDER}/*)
if(left)
  message(FATAL_ERROR "${SCRIPT} left files in its working folder: ${left}")
endif()
file(REMOVE_RECURSE ${FOLDER})
