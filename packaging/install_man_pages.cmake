# Run by `cmake --install` (and so by CPack): makes the manual pages with the
# prefix they are being installed under, so that a page names the demo and
# the guide where this installation puts them, and installs them compressed
# (gzip -9n: no name or time stamp, so the same page gives the same bytes).
#
# Given by the install rule: MALVIX_MAN_SOURCES (the .1.in files' folder),
# MALVIX_MAN_WORK (a folder of the build's to make them in), MALVIX_MAN_PAGES,
# MALVIX_DATADIR, MALVIX_MANDIR (relative to the prefix), MALVIX_GZIP and
# PROJECT_VERSION.
set(MALVIX_INSTALLED_DEMO "${CMAKE_INSTALL_PREFIX}/${MALVIX_DATADIR}/malvix/ZAR.VOI")
set(MALVIX_INSTALLED_GUIDE "${CMAKE_INSTALL_PREFIX}/${MALVIX_DATADIR}/malvix/MALVIX.DOC")
set(_pages)
foreach(_page IN LISTS MALVIX_MAN_PAGES)
  configure_file("${MALVIX_MAN_SOURCES}/${_page}.1.in" "${MALVIX_MAN_WORK}/${_page}.1" @ONLY)
  execute_process(COMMAND "${MALVIX_GZIP}" -9nf "${MALVIX_MAN_WORK}/${_page}.1" RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress the manual page ${_page}.1")
  endif()
  list(APPEND _pages "${MALVIX_MAN_WORK}/${_page}.1.gz")
endforeach()
file(INSTALL ${_pages} DESTINATION "${CMAKE_INSTALL_PREFIX}/${MALVIX_MANDIR}/man1"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
