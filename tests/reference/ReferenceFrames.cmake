# Captures the intro's frames at a few ticks with kvvn-capture and either
# compares them with the reference PNGs in this folder (MODE=check) or makes
# them the new references (MODE=update). The references depend on the
# artwork in assets/: regenerate them whenever the art changes, with
#
#   cmake --build <build dir> --target reference-frames-update
#
# Run as: cmake -DMODE=check|update -DCAPTURE=<kvvn-capture>
#   [-DCOMPARE=<compare-frames>] -DREFERENCE_DIR=<this folder>
#   -DWORK_DIR=<scratch folder> -P ReferenceFrames.cmake
#
# Ticks: 1 and 2 (first frames, stars just set up), 158 (the swirl angle's
# first wrap; the greeting on screen), 400 (stars reborn many times over,
# the greeting further along).
# (In ascending order: the last is how many ticks the capture runs.)
set(TICKS 1 2 158 400)

foreach(var MODE CAPTURE REFERENCE_DIR WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ReferenceFrames.cmake: ${var} is not set")
  endif()
endforeach()
if(MODE STREQUAL "check" AND NOT DEFINED COMPARE)
  message(FATAL_ERROR "ReferenceFrames.cmake: COMPARE is not set")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# One run writes every tick on the list.
list(GET TICKS -1 last)
string(REPLACE ";" "," at "${TICKS}")
execute_process(COMMAND "${CAPTURE}" --ticks ${last} --at ${at} --out "${WORK_DIR}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "kvvn-capture failed (exit ${rc})")
endif()

set(failed "")
foreach(tick IN LISTS TICKS)
  # kvvn-capture names its files tick-NNNNNN.png.
  set(padded "000000${tick}")
  string(LENGTH "${padded}" len)
  math(EXPR start "${len} - 6")
  string(SUBSTRING "${padded}" ${start} 6 padded)
  set(name "tick-${padded}.png")

  if(NOT EXISTS "${WORK_DIR}/${name}")
    message(FATAL_ERROR "kvvn-capture wrote no frame for tick ${tick}")
  endif()

  if(MODE STREQUAL "update")
    file(COPY_FILE "${WORK_DIR}/${name}" "${REFERENCE_DIR}/${name}")
    message(STATUS "Wrote ${REFERENCE_DIR}/${name}")
  elseif(MODE STREQUAL "check")
    execute_process(COMMAND "${COMPARE}" "${REFERENCE_DIR}/${name}" "${WORK_DIR}/${name}"
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      list(APPEND failed ${tick})
    endif()
  else()
    message(FATAL_ERROR "ReferenceFrames.cmake: MODE must be check or update, not ${MODE}")
  endif()
endforeach()

if(failed)
  message(FATAL_ERROR "Frames at ticks ${failed} differ from the references. If the artwork "
                      "changed on purpose, run the reference-frames-update target.")
endif()
