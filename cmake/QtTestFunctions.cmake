# Run after a QtTest program is built (cmake -P): asks it for its test functions and
# writes a CTest file that registers each function as a test of its own, so that ctest -j
# runs the slow cases of one program side by side.
#   -DEXE=<program> -DNAME=<test name prefix> -DOUT=<file> -DLABELS=<a;b> -DENVIRONMENT=<k=v;..>
#   -DTIMEOUT=<s>
execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${EXE} -functions
                OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} -functions failed: ${result}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
foreach(line ${lines})
  string(STRIP "${line}" line)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)\\(\\)$")
    set(fn ${CMAKE_MATCH_1})
    string(APPEND content "add_test([=[${NAME}.${fn}]=] [==[${EXE}]==] ${fn})\n")
    string(APPEND content "set_tests_properties([=[${NAME}.${fn}]=] PROPERTIES ENVIRONMENT [==[${ENVIRONMENT}]==] "
                          "LABELS [==[${LABELS}]==] TIMEOUT ${TIMEOUT})\n")
  endif()
endforeach()
if(content STREQUAL "")
  message(FATAL_ERROR "${EXE} lists no test functions")
endif()
file(WRITE ${OUT} "${content}")
