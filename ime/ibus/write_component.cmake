# Writes a component file from lomvar.xml.in. Set by the caller: LOMVAR_TEMPLATE, LOMVAR_OUT,
# LOMVAR_EXEC_PATH (the engine program), LOMVAR_ICON_PATH, PROJECT_VERSION. Or, at install
# time, LOMVAR_LIBEXECDIR and LOMVAR_DATADIR as configured (relative to the prefix or absolute)
# in place of the paths: they are then those inside the prefix given to `cmake --install`,
# with DESTDIR in front of the file only.
if(DEFINED LOMVAR_LIBEXECDIR)
  foreach(dir LIBEXECDIR DATADIR)
    if(IS_ABSOLUTE "${LOMVAR_${dir}}")
      set(${dir} "${LOMVAR_${dir}}")
    else()
      set(${dir} "${CMAKE_INSTALL_PREFIX}/${LOMVAR_${dir}}")
    endif()
  endforeach()
  set(LOMVAR_EXEC_PATH "${LIBEXECDIR}/ibus-engine-lomvar")
  set(LOMVAR_ICON_PATH "${DATADIR}/lomvar/ibus-lomvar.svg")
  set(LOMVAR_OUT "$ENV{DESTDIR}${DATADIR}/ibus/component/lomvar.xml")
  message(STATUS "Installing: ${LOMVAR_OUT}")
endif()
# The daemon splits <exec> as a shell would: the path goes in double quotes, with what is
# special there escaped; then both paths are escaped for XML.
set(LOMVAR_ENGINE_EXEC "${LOMVAR_EXEC_PATH}")
foreach(c "\\" "\"" "$" "`")
  string(REPLACE "${c}" "\\${c}" LOMVAR_ENGINE_EXEC "${LOMVAR_ENGINE_EXEC}")
endforeach()
set(LOMVAR_ENGINE_ICON "${LOMVAR_ICON_PATH}")
foreach(v LOMVAR_ENGINE_EXEC LOMVAR_ENGINE_ICON)
  string(REPLACE "&" "&amp;" ${v} "${${v}}")
  string(REPLACE "<" "&lt;" ${v} "${${v}}")
  string(REPLACE ">" "&gt;" ${v} "${${v}}")
endforeach()
configure_file("${LOMVAR_TEMPLATE}" "${LOMVAR_OUT}" @ONLY)
