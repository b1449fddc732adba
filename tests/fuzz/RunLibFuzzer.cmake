# Runs one libFuzzer program for a bounded number of inputs from the corpus, with a
# scratch folder (made afresh) for the inputs it finds and its crash files. Inputs of any
# length up to MAX_LEN from the start (-len_control=0): the receiver's limits lie at 1 KiB.
# cmake -DEXE=... -DSCRATCH=... -DCORPUS=... -DRUNS=... -DMAX_LEN=... -P RunLibFuzzer.cmake
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(
  COMMAND ${EXE} -runs=${RUNS} -max_len=${MAX_LEN} -len_control=0 -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
          -artifact_prefix=${SCRATCH}/ ${SCRATCH} ${CORPUS}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "libFuzzer failed (${result}); the input is in ${SCRATCH}")
endif()
