# Sets VELLUMINE_MAINTAINER, the Debian package's maintainer: whoever makes
# the package, named as Debian's own tools take it (DEBFULLNAME and
# DEBEMAIL), else the login at this host. Read when the package is made, by
# CPack and by the install of the changelog, so the same build can be
# packaged by anyone.
if(NOT "$ENV{DEBEMAIL}" STREQUAL "")
  set(maintainer_mail "$ENV{DEBEMAIL}")
else()
  set(login "$ENV{LOGNAME}")
  if(login STREQUAL "")
    set(login "$ENV{USER}")
  endif()
  if(login STREQUAL "")
    set(login builder)
  endif()
  cmake_host_system_information(RESULT host QUERY FQDN)
  set(maintainer_mail "${login}@${host}")
endif()
if(NOT "$ENV{DEBFULLNAME}" STREQUAL "")
  set(maintainer_name "$ENV{DEBFULLNAME}")
else()
  set(maintainer_name "Vellumine builder")
endif()
set(VELLUMINE_MAINTAINER "${maintainer_name} <${maintainer_mail}>")
