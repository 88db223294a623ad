# Run by CPack once the files are staged, before the package is made: a Debian package
# keeps its manual pages and its changelog compressed with gzip -9n (no name or time in the
# header, so the same files make the same package).
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(usr "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${usr}/bin")
  message(FATAL_ERROR "No staged programs in ${usr}")
endif()

function(gzip_file file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip ${file}: ${result}")
  endif()
endfunction()

file(GLOB pages "${usr}/share/man/man1/*.1")
foreach(page IN LISTS pages)
  gzip_file("${page}")
endforeach()

# The changelog of a package whose version has no Debian revision, dated the day of the
# release.
execute_process(COMMAND date -u -R -d "${CPACK_QIV_RELEASE_DATE} 12:00"
  OUTPUT_VARIABLE when OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Not a date: ${CPACK_QIV_RELEASE_DATE}")
endif()
set(changelog "${usr}/share/doc/${CPACK_PACKAGE_NAME}/changelog")
file(WRITE "${changelog}"
  "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
  "  * QivParser ${CPACK_PACKAGE_VERSION}.\n\n"
  " -- ${CPACK_PACKAGE_CONTACT}  ${when}\n")
gzip_file("${changelog}")
