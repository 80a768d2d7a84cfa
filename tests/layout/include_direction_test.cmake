# Every quoted include of app/ and server/ points into the file's own room or a room below it.
# Run as: cmake -DSOURCE_DIR=<project> -P include_direction_test.cmake
#
# A room's level: a file may include from a room of a lower level, or from its own room. Rooms of
# one level are neighbours and include nothing of each other (a screen's folder uses
# screens/common/, never another screen's folder).
set(app_levels
  "core=0" "store=1" "models=2" "speech=3"
  "services/backend=4" "services/reading=4" "services/library=5"
  "theme=6" "sheets=7"
  "screens/common=8" "screens/library_screen=9" "screens/reader_screen=9" "screens/vocab_screen=9"
  "screens/settings_screen=9" "screens=10"
  "shell=11" "main.cpp=12")
set(server_levels
  "common=0" "storage=1" "documents=1" "language=1" "http=2" "programs=3")

# The room of a path relative to its program's folder: the longest listed prefix.
function(room_of path levels out_room out_level)
  set(best_room "")
  set(best_level "")
  set(best_length 0)
  foreach(entry IN LISTS levels)
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 room)
    list(GET pair 1 level)
    string(LENGTH "${room}" length)
    if((path STREQUAL room OR path MATCHES "^${room}/") AND length GREATER best_length)
      set(best_room "${room}")
      set(best_level "${level}")
      set(best_length ${length})
    endif()
  endforeach()
  set(${out_room} "${best_room}" PARENT_SCOPE)
  set(${out_level} "${best_level}" PARENT_SCOPE)
endfunction()

set(failures "")
foreach(program app server)
  set(levels ${${program}_levels})
  file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}/${program}" "${SOURCE_DIR}/${program}/*.h" "${SOURCE_DIR}/${program}/*.cpp")
  foreach(source IN LISTS sources)
    room_of("${source}" "${levels}" room level)
    if(room STREQUAL "")
      string(APPEND failures "  ${program}/${source}: in no known room\n")
      continue()
    endif()
    file(STRINGS "${SOURCE_DIR}/${program}/${source}" includes REGEX "^#include \"[^\"]+\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
      if(included MATCHES "\\.moc$")
        continue()
      endif()
      if(NOT EXISTS "${SOURCE_DIR}/${program}/${included}")
        string(APPEND failures "  ${program}/${source}: \"${included}\" is not a path from ${program}/\n")
        continue()
      endif()
      room_of("${included}" "${levels}" included_room included_level)
      if(included_room STREQUAL room)
        continue()
      endif()
      if(NOT included_level LESS level)
        string(APPEND failures "  ${program}/${source} (${room}) includes ${included} (${included_room})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Includes that point up or sideways:\n${failures}")
endif()
