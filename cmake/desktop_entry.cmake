# Writes the desktop entry of one edition for a program installed in `bindir`: used when the
# build writes both editions' entries for the checks, and at install time, where the prefix is
# the one given then (`cmake --install ... --prefix`), which may differ from the configured one.
# Works in script mode too.
set(_trelbo_desktop_entry_template "${CMAKE_CURRENT_LIST_DIR}/desktop_entry.in")

function(trelbo_write_desktop_entry output edition bindir)
  if(NOT bindir MATCHES "^/[A-Za-z0-9 /._+-]*$")
    message(FATAL_ERROR "The install path '${bindir}' is not absolute or holds characters a desktop entry would need escaped; use letters, digits, spaces and /._+- only")
  endif()
  string(REGEX REPLACE "/+$" "" bindir "${bindir}")
  if(edition STREQUAL "production")
    set(entry_id "dev.trelbo.mac")
    set(entry_name "Trelbo")
    set(entry_scheme "trelbo")
    set(entry_exec "${bindir}/Trelbo")
  elseif(edition STREQUAL "staging")
    set(entry_id "dev.trelbo.mac.staging")
    set(entry_name "Trelbo Staging")
    set(entry_scheme "trelbo-staging")
    set(entry_exec "${bindir}/TrelboStaging")
  else()
    message(FATAL_ERROR "No edition '${edition}'")
  endif()
  # Quoted only where a space needs it: xdg-open's generic handler takes the first word as it
  # stands, quotes included.
  if(entry_exec MATCHES " ")
    set(entry_exec_quoted "\"${entry_exec}\"")
  else()
    set(entry_exec_quoted "${entry_exec}")
  endif()
  configure_file("${_trelbo_desktop_entry_template}" "${output}" @ONLY)
endfunction()
