# How the test command reports a desktop test without its desktop, and skipped cases.
# cmake -DSOURCE_DIR=<project> -DDESKTOP_TEST=<a desktop test program> -P this-file
set(skips ${SOURCE_DIR}/scripts/gtest-skips)

function(expect_status expected)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL expected)
    message(FATAL_ERROR "${ARGN}: status ${status}, expected ${expected}\n${out}${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# A desktop test with no display to reach fails, and says why.
expect_status(1 ${CMAKE_COMMAND} -E env --unset=DISPLAY ${SOURCE_DIR}/scripts/isolated ${skips}
  ${DESKTOP_TEST})
if(NOT output MATCHES "needs the headless desktop")
  message(FATAL_ERROR "no reason given:\n${output}")
endif()
expect_status(1 ${CMAKE_COMMAND} -E env DISPLAY=:4093 ${SOURCE_DIR}/scripts/isolated ${skips}
  ${DESKTOP_TEST})

# A run that passed with skipped cases is a skip (77); a failure with skips stays a failure.
set(summary "[  SKIPPED ] 2 tests, listed below:")
expect_status(77 ${skips} sh -c "echo '${summary}'")
expect_status(3 ${skips} sh -c "echo '${summary}' && exit 3")
expect_status(0 ${skips} sh -c "echo '[  PASSED  ] 4 tests.'")
