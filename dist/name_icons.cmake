# cmake -DFROM=drawn -DTO=icons -DNAME=id -P name_icons.cmake: the assets
# tool's icons (FROM/<size>/apps/vellumine.png or .svg) under the id's name,
# in the same folders, as the icon theme installs them.
file(GLOB_RECURSE drawn RELATIVE ${FROM} ${FROM}/*/apps/vellumine.*)
if(NOT drawn)
  message(FATAL_ERROR "no icons in ${FROM}")
endif()
foreach(icon ${drawn})
  get_filename_component(folder ${icon} DIRECTORY)
  get_filename_component(ext ${icon} LAST_EXT)
  file(MAKE_DIRECTORY ${TO}/${folder})
  file(COPY_FILE ${FROM}/${icon} ${TO}/${folder}/${NAME}${ext})
endforeach()
