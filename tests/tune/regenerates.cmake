# Runs the generator twice and checks that both outputs equal the committed
# tune byte for byte. Arguments: GENERATOR, COMMITTED, WORK_DIR.
foreach(run 1 2)
  set(out "${WORK_DIR}/tune-regenerated-${run}.xm")
  file(REMOVE "${out}")
  execute_process(COMMAND "${GENERATOR}" "${out}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "make-tune failed (${rc}) on run ${run}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${out}" "${COMMITTED}" RESULT_VARIABLE diff)
  if(NOT diff EQUAL 0)
    message(FATAL_ERROR "run ${run}: ${out} differs from ${COMMITTED}; regenerate the asset with make-tune")
  endif()
endforeach()
