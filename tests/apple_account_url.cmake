# Configures the project with addresses for Apple's account page that are not https addresses of a
# host with a plain path; each configure must stop on that setting.
set(refused
  "http://account.apple.com/"
  "https://account.apple.com/?next=x"
  "https://user@account.apple.com/"
  "https://account.apple.com/a b"
  "javascript:alert(1)")
set(index 0)
foreach(address IN LISTS refused)
  math(EXPR index "${index} + 1")
  set(folder "${BINARY_DIR}/${index}")
  file(REMOVE_RECURSE "${folder}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${folder} -G Ninja -DTRELBO_MODEL_ONLY=ON
      "-DTRELBO_APPLE_ACCOUNT_URL=${address}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(REMOVE_RECURSE "${folder}")
  if(rc EQUAL 0)
    message(FATAL_ERROR "a configure with TRELBO_APPLE_ACCOUNT_URL '${address}' succeeded")
  endif()
  if(NOT err MATCHES "TRELBO_APPLE_ACCOUNT_URL must be an https address")
    message(FATAL_ERROR "a configure with '${address}' failed for another reason:\n${err}")
  endif()
endforeach()
