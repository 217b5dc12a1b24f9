# Builds TARGETS in BINARY from the asan preset of SOURCE, configuring it
# first when it is new. Run with cmake -P (the fixture build.asan). The
# build's parallelism follows CMAKE_BUILD_PARALLEL_LEVEL (make test sets it
# from JOBS).
if(NOT EXISTS ${BINARY}/CMakeCache.txt)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} --preset asan -B ${BINARY} RESULT_VARIABLE result)
  if(result)
    file(REMOVE ${BINARY}/CMakeCache.txt)
    message(FATAL_ERROR "configuring the asan preset in ${BINARY} failed")
  endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} --target ${TARGETS} RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "building ${TARGETS} in ${BINARY} failed")
endif()
