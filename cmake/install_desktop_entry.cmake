# Installs the desktop entry at install time, for the prefix of this install: the entry's Exec and
# TryExec name the program where this install puts it (the prefix given to `cmake --install`, else
# the configured one; DESTDIR only stages the files and is no part of those paths). The desktop
# database of the folder installed into is updated, except in a staged install (DESTDIR), whose
# package updates it where it is unpacked: a database written into the stage would clash with the
# system's own file.
#
# Set before it is included: TRELBO_EDITION, TRELBO_BUNDLE_ID, TRELBO_INSTALL_BINDIR and
# TRELBO_INSTALL_DATADIR (as GNUInstallDirs gives them, relative to the prefix or absolute), and
# TRELBO_ENTRY_STAGING (a folder of the build folder to write the entry to first).
include("${CMAKE_CURRENT_LIST_DIR}/desktop_entry.cmake")

function(_trelbo_install_path result dir)
  if(IS_ABSOLUTE "${dir}")
    set(${result} "${dir}" PARENT_SCOPE)
  else()
    set(${result} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

_trelbo_install_path(_bindir "${TRELBO_INSTALL_BINDIR}")
_trelbo_install_path(_datadir "${TRELBO_INSTALL_DATADIR}")
set(_entry "${TRELBO_ENTRY_STAGING}/${TRELBO_BUNDLE_ID}.desktop")
trelbo_write_desktop_entry("${_entry}" "${TRELBO_EDITION}" "${_bindir}")
file(INSTALL DESTINATION "${_datadir}/applications" TYPE FILE FILES "${_entry}")

find_program(_update_desktop_database update-desktop-database)
if(_update_desktop_database AND "$ENV{DESTDIR}" STREQUAL "")
  execute_process(COMMAND "${_update_desktop_database}" "${_datadir}/applications")
endif()
