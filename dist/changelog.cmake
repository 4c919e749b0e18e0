# At install time: the Debian changelog, signed by the maintainer of this
# package (maintainer.cmake), gzipped as Debian wants it (-n: no timestamp),
# written straight into the installed tree so that installs at once do not
# share a file. Set by the install rule: FROM (changelog.in), DOCDIR,
# PROJECT_VERSION, VELLUMINE_RELEASE_DATE_RFC2822.
include(${CMAKE_CURRENT_LIST_DIR}/maintainer.cmake)
set(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${DOCDIR}")
configure_file(${FROM} ${folder}/changelog @ONLY)
execute_process(COMMAND gzip -9nf ${folder}/changelog RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${folder}/changelog failed")
endif()
message(STATUS "Installing: ${folder}/changelog.gz")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES ${folder}/changelog.gz)
