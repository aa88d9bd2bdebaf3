# kvvn_check_platform_boundary(): fails the configuration when a target
# other than the intro links the platform layer (kvvn_platform, SDL video
# and input), when SDL is linked by a target not known to need it, or when
# a target of ours does not link kvvn_warnings and kvvn_exact_float.
#
# The intro executable (kvvn, and kvvn_fake_player, the same program built
# with the stand-in player library) and bench_present, which measures the
# platform's presenter itself, link kvvn_platform. SDL itself is linked by
# kvvn_platform, by the player library for its audio output, and by the
# programs that load the player library in-process and must share its SDL.
# Everything else (kvvn-capture, the tests, the other benchmarks) runs the
# intro on the memory host with no SDL at all; since SDL's headers are on
# no other target's include path, no other code can call it either.
set(KVVN_PLATFORM_USERS kvvn kvvn_fake_player bench_present)
set(KVVN_SDL_USERS kvvn_platform bassmod bench_present music_player_test music_start_once music_unload_test)

function(kvvn_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    kvvn_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(kvvn_check_platform_boundary)
  kvvn_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    get_target_property(public ${target} INTERFACE_LINK_LIBRARIES)
    list(APPEND links ${public})
    if("kvvn_platform" IN_LIST links AND NOT target IN_LIST KVVN_PLATFORM_USERS)
      message(FATAL_ERROR "${target} links kvvn_platform: only the intro executable may "
                          "(cmake/PlatformBoundary.cmake)")
    endif()
    foreach(common kvvn_warnings kvvn_exact_float)
      if(NOT common IN_LIST links)
        message(FATAL_ERROR "${target} does not link ${common}: every target of ours links "
                            "kvvn_warnings and kvvn_exact_float PRIVATE")
      endif()
    endforeach()
    if("SDL2::SDL2" IN_LIST links AND NOT target IN_LIST KVVN_SDL_USERS)
      message(FATAL_ERROR "${target} links SDL: only the platform layer and the player library "
                          "may (cmake/PlatformBoundary.cmake)")
    endif()
  endforeach()
endfunction()
