# cmake -DICONS=dir -DNAME=id -DSIZES="64;48" -DTOOL=icon-source -DOUT=file
#   -P identity_source.cmake: the windows' identity from the first size of
# SIZES the icons come in.
foreach(size ${SIZES})
  set(png ${ICONS}/${size}x${size}/apps/${NAME}.png)
  if(EXISTS ${png})
    execute_process(COMMAND ${TOOL} ${NAME} ${png} ${OUT} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${TOOL} failed on ${png}")
    endif()
    return()
  endif()
endforeach()
message(FATAL_ERROR "no icon at any of ${SIZES} px in ${ICONS}")
