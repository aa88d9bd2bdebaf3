# Runs make-assets into a fresh folder and compares every file it writes
# (BMPs, previews, icons/kvvn-<N>.png) with the committed copy; a file that
# make-assets no longer writes, or writes and nobody committed, fails too.
# Called by ctest as assets.RegeneratedFilesMatchCommitted.
#   -DGENERATOR=<make-assets> -DREFERENCE=<committed assets> -DOUTPUT=<scratch folder>
file(REMOVE_RECURSE "${OUTPUT}")
file(MAKE_DIRECTORY "${OUTPUT}")
execute_process(COMMAND "${GENERATOR}" "${OUTPUT}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "make-assets failed (${rc})")
endif()
file(GLOB_RECURSE written RELATIVE "${OUTPUT}" "${OUTPUT}/*")
# Everything in assets/ but the tune comes from make-assets.
file(GLOB_RECURSE committed RELATIVE "${REFERENCE}" "${REFERENCE}/*")
list(REMOVE_ITEM committed tune.xm)
list(SORT written)
list(SORT committed)
if(NOT written STREQUAL committed)
  message(FATAL_ERROR "make-assets writes ${written}\nbut assets/ holds ${committed}")
endif()
set(differ "")
foreach(name IN LISTS written)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUTPUT}/${name}" "${REFERENCE}/${name}"
                  RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    list(APPEND differ ${name})
  endif()
endforeach()
if(differ)
  message(FATAL_ERROR "regenerated files differ from the committed ones: ${differ}")
endif()
