# Generates the bundle information (Info.json, embedded as :/Info.json) and the header of build
# constants. Values are checked here instead of escaped: JSON is written by hand below.

set(_trelbo_generated "${PROJECT_BINARY_DIR}/generated")

function(_trelbo_check_plain name value)
  foreach(code RANGE 1 31)
    string(ASCII ${code} ch)
    string(FIND "${value}" "${ch}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${name} holds a control character")
    endif()
  endforeach()
  string(ASCII 127 del)
  string(FIND "${value}" "${del}" at)
  if(value MATCHES "[\"\\\\]" OR NOT at EQUAL -1)
    message(FATAL_ERROR "${name} holds a quote, a backslash or a control character: ${value}")
  endif()
endfunction()

if(TRELBO_EDITION STREQUAL "production")
  set(TRELBO_BUNDLE_ID "dev.trelbo.mac")
  set(TRELBO_ENVIRONMENT "")
  set(TRELBO_EXECUTABLE_NAME "Trelbo")
elseif(TRELBO_EDITION STREQUAL "staging")
  set(TRELBO_BUNDLE_ID "dev.trelbo.mac.staging")
  set(TRELBO_ENVIRONMENT "staging")
  set(TRELBO_EXECUTABLE_NAME "TrelboStaging")
else()
  message(FATAL_ERROR "TRELBO_EDITION must be production or staging, not '${TRELBO_EDITION}'")
endif()

set(_info_keys
  CFBundleIdentifier TRELBO_BUNDLE_ID
  CFBundleShortVersionString PROJECT_VERSION
  CFBundleVersion TRELBO_BUILD_NUMBER
  TrelboEnvironment TRELBO_ENVIRONMENT
  TrelboAPIOrigin TRELBO_API_ORIGIN
  SUFeedURL TRELBO_FEED_URL
  SUPublicEDKey TRELBO_UPDATE_PUBLIC_KEY)

set(_json "")
list(LENGTH _info_keys _n)
math(EXPR _last "${_n} - 1")
foreach(i RANGE 0 ${_last} 2)
  math(EXPR j "${i} + 1")
  list(GET _info_keys ${i} key)
  list(GET _info_keys ${j} var)
  set(value "${${var}}")
  _trelbo_check_plain(${var} "${value}")
  if(NOT value STREQUAL "")
    if(NOT _json STREQUAL "")
      string(APPEND _json ",\n")
    endif()
    string(APPEND _json "  \"${key}\": \"${value}\"")
  endif()
endforeach()
file(CONFIGURE OUTPUT "${_trelbo_generated}/Info.json" CONTENT "{\n${_json}\n}\n" @ONLY)

if(NOT TRELBO_SHOP_DOMAIN_SUFFIX MATCHES "^[a-z0-9-]+(\\.[a-z0-9-]+)+$")
  message(FATAL_ERROR "TRELBO_SHOP_DOMAIN_SUFFIX must be a domain of two or more labels of lowercase letters, digits and hyphens: '${TRELBO_SHOP_DOMAIN_SUFFIX}'")
endif()
if(NOT TRELBO_STORE_ADMIN_ORIGIN MATCHES "^https://[a-z0-9.-]+(:[0-9]+)?$")
  message(FATAL_ERROR "TRELBO_STORE_ADMIN_ORIGIN must be an https origin without a path: '${TRELBO_STORE_ADMIN_ORIGIN}'")
endif()
if(NOT TRELBO_APPLE_ACCOUNT_URL MATCHES "^https://[a-z0-9.-]+(:[0-9]+)?(/[A-Za-z0-9._~/-]*)?$")
  message(FATAL_ERROR "TRELBO_APPLE_ACCOUNT_URL must be an https address: a host, an optional port and an optional path of letters, digits and ._~/-: '${TRELBO_APPLE_ACCOUNT_URL}'")
endif()
configure_file("${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in" "${_trelbo_generated}/build_settings.h" @ONLY)
