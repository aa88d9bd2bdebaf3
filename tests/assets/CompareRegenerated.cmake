# Runs make-assets into a fresh folder and compares every file it writes
# with the committed copy. Called by ctest as assets.RegeneratedFilesMatchCommitted.
#   -DGENERATOR=<make-assets> -DREFERENCE=<committed assets> -DOUTPUT=<scratch folder>
file(REMOVE_RECURSE "${OUTPUT}")
file(MAKE_DIRECTORY "${OUTPUT}")
execute_process(COMMAND "${GENERATOR}" "${OUTPUT}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "make-assets failed (${rc})")
endif()
set(differ "")
foreach(name picture.bmp glyphs.bmp glyphs-mask.bmp icon.bmp preview-picture.png preview-glyphs.png)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUTPUT}/${name}" "${REFERENCE}/${name}"
                  RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    list(APPEND differ ${name})
  endif()
endforeach()
if(differ)
  message(FATAL_ERROR "regenerated files differ from the committed ones: ${differ}")
endif()
