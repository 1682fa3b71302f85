# Compiler settings shared by every target, and the helpers that declare libraries and tests.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Debug CACHE STRING "Build type" FORCE)
endif()
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # Relative paths in the cache key, so clean clones and worktrees share results; the build folder
  # is left out of it too, which ccache otherwise adds for every object with debug information
  # (all of a Debug build), so that no clone at another path ever found one.
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CCACHE_PROGRAM})
endif()

# Floating point stays exactly IEEE: the motion curves and money rounding are compared bit for bit.
add_compile_options(-Wall -Wextra -Wpedantic -ffp-contract=off -fno-fast-math)
# No Qt keywords: glib (libsecret) uses "signals" as an identifier.
add_compile_definitions(QT_NO_KEYWORDS QT_NO_URL_CAST_FROM_STRING)

if(TRELBO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
endif()

# One precompiled header of the standard library and Qt Core, reused by every target.
function(trelbo_use_pch target)
  if(TARGET trelbo_pch)
    target_precompile_headers(${target} REUSE_FROM trelbo_pch)
  endif()
endfunction()

# trelbo_library(<name> SOURCES ... [QT <modules>] [DEPS <targets>])
function(trelbo_library name)
  cmake_parse_arguments(L "" "" "SOURCES;QT;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
  foreach(m IN LISTS L_QT)
    target_link_libraries(${name} PUBLIC Qt6::${m})
  endforeach()
  target_link_libraries(${name} PUBLIC ${L_DEPS} PRIVATE ${L_PRIVATE_DEPS})
  trelbo_use_pch(${name})
endfunction()

set(TRELBO_TEST_LAUNCHER "${PROJECT_SOURCE_DIR}/tests/support/hermetic-run")
# A private session bus of the suite's own configuration, which starts only the test's services.
find_program(DBUS_DAEMON dbus-daemon)
set(TRELBO_SESSION_BUS "${PROJECT_SOURCE_DIR}/tests/support/session-bus")

# trelbo_test(<name> SOURCES ... [DEPS <targets>] [LABEL unit|gui|keyring|e2e] [LAUNCHER <cmd...>]
#             [ENVIRONMENT <VAR=value...>])
# Every test runs in fresh temporary HOME and XDG folders, on Qt's offscreen platform unless its
# launcher provides a display.
function(trelbo_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;DEPS;LAUNCHER;ENVIRONMENT" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_DEPS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  trelbo_use_pch(${name})
  add_test(NAME ${name} COMMAND ${TRELBO_TEST_LAUNCHER} ${T_LAUNCHER} $<TARGET_FILE:${name}>)
  set(env QT_QPA_PLATFORM=offscreen QT_FORCE_STDERR_LOGGING=1 ${T_ENVIRONMENT})
  set_tests_properties(${name} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
endfunction()

# trelbo_sheet(<name> SOURCE <file> DEPS <targets...> [INCLUDES <folders...>] [LAUNCHER <cmd...>])
# A program that draws pictures for a look by eye, never run as a test: building the target <name>
# builds tools/trelbo_<name> and runs it on the offscreen platform (unless its launcher provides a
# display) into the folder <name> (with "-" for "_") of the build folder.
function(trelbo_sheet name)
  cmake_parse_arguments(S "" "SOURCE" "DEPS;INCLUDES;LAUNCHER" ${ARGN})
  set(program trelbo_${name})
  string(REPLACE "_" "-" folder "${name}")
  add_executable(${program} EXCLUDE_FROM_ALL ${S_SOURCE})
  target_link_libraries(${program} PRIVATE ${S_DEPS})
  target_include_directories(${program} PRIVATE ${S_INCLUDES})
  set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tools")
  trelbo_use_pch(${program})
  add_custom_target(${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/${folder}"
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
            ${S_LAUNCHER} $<TARGET_FILE:${program}> "${CMAKE_BINARY_DIR}/${folder}"
    DEPENDS ${program}
    COMMENT "Writing the ${folder} to ${CMAKE_BINARY_DIR}/${folder}"
    VERBATIM)
endfunction()
