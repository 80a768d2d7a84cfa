# Installs the build into PREFIX, compares the installed files with EXPECTED, and validates the
# installed menu entry and AppStream file as a software centre would find them.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

file(GLOB_RECURSE installed RELATIVE ${PREFIX} ${PREFIX}/*)
list(SORT installed)
list(SORT EXPECTED)
if(NOT installed STREQUAL EXPECTED)
  list(JOIN installed "\n  " shown)
  list(JOIN EXPECTED "\n  " wanted)
  message(FATAL_ERROR "Installed files differ.\nInstalled:\n  ${shown}\nExpected:\n  ${wanted}")
endif()

function(must_pass)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${status}):\n${out}")
  endif()
endfunction()

must_pass(${DESKTOP_FILE_VALIDATE} ${PREFIX}/share/applications/app.tavro.Tavro.desktop)
must_pass(${APPSTREAMCLI} validate --no-net ${PREFIX}/share/metainfo/app.tavro.Tavro.metainfo.xml)
# The tree check also finds the desktop entry and the icon the AppStream file points at.
must_pass(${APPSTREAMCLI} validate-tree --no-net ${PREFIX})
file(REMOVE_RECURSE ${PREFIX})
