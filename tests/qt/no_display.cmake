# Runs PROGRAM with no display at all, with a display that cannot be
# reached, with an unknown platform and with a platform that has no screen
# (a frame buffer device that does not exist): each time it must print
# exactly one line on stderr and exit 1.
set(cases
  "none|-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM"
  "unreachable|-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=/nonexistent/lumette-no-display:0"
  "unknown platform|-u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=no-such-platform"
  "no screen|-u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=linuxfb:fb=/nonexistent/lumette-no-fb")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 env_words)
  separate_arguments(env_args UNIX_COMMAND "${env_words}")
  execute_process(COMMAND env ${env_args} ${PROGRAM}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
  string(REGEX MATCHALL "\n" newlines "${err}")
  list(LENGTH newlines lines)
  if(NOT rc EQUAL 1)
    message(FATAL_ERROR "${name}: exit code ${rc}, expected 1; stderr:\n${err}")
  endif()
  if(NOT lines EQUAL 1 OR NOT err MATCHES "display")
    message(FATAL_ERROR "${name}: expected one line naming the display on stderr, got:\n${err}")
  endif()
  message(STATUS "${name}: ${err}")
endforeach()
