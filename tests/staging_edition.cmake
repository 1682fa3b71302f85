# Configures and builds the staging edition's model library and edition test, then runs the test.
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G Ninja
    -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DTRELBO_EDITION=staging -DTRELBO_MODEL_ONLY=ON
    -DTRELBO_SANITIZE=${SANITIZE}
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the staging edition failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --target tst_edition RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the staging edition test failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
  ${LAUNCHER} ${BINARY_DIR}/bin/tst_edition RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the staging edition test failed")
endif()
