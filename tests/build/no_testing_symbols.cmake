# Fails when a shipped program (PROGRAMS, a list) carries a symbol of the
# tests' library, lumette::testing, or when nm cannot read its symbols at
# all (a stripped or missing file would otherwise pass).
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND nm -C ${program} RESULT_VARIABLE rc OUTPUT_VARIABLE symbols ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT symbols MATCHES "main")
    message(FATAL_ERROR "nm could not list the symbols of ${program}: ${err}")
  endif()
  string(REGEX MATCHALL "[^\n]*lumette::testing::[^\n]*" found "${symbols}")
  if(found)
    list(JOIN found "\n" lines)
    message(FATAL_ERROR "${program} carries the tests' hooks:\n${lines}")
  endif()
endforeach()
