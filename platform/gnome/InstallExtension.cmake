# `cmake --install`'s part for GNOME Shell: the extension for the build machine's kind of Shell, trusting the
# qorl-tray under the prefix installed into, which is known only now (`cmake --install --prefix`).
# Set before: QORL_EXTENSION_TEMPLATE (the extension's folder, its tray left as "@QORL_TRAY_PROGRAM@"),
# QORL_EXTENSION_STAGE (a folder to write it in first), QORL_TRAY_DESTINATION and QORL_EXTENSIONS_DESTINATION
# (under the prefix when relative).
foreach(destination QORL_TRAY_DESTINATION QORL_EXTENSIONS_DESTINATION)
  if(NOT IS_ABSOLUTE "${${destination}}")
    set(${destination} "${CMAKE_INSTALL_PREFIX}/${${destination}}")
  endif()
endforeach()
get_filename_component(uuid "${QORL_EXTENSION_TEMPLATE}" NAME)
file(READ "${QORL_EXTENSION_TEMPLATE}/extension.js" script)
string(REPLACE "\"@QORL_TRAY_PROGRAM@\"" "\"${QORL_TRAY_DESTINATION}/qorl-tray\"" script "${script}")
file(REMOVE_RECURSE "${QORL_EXTENSION_STAGE}")
file(WRITE "${QORL_EXTENSION_STAGE}/${uuid}/extension.js" "${script}")
file(COPY "${QORL_EXTENSION_TEMPLATE}/metadata.json" DESTINATION "${QORL_EXTENSION_STAGE}/${uuid}")
file(INSTALL DESTINATION "${QORL_EXTENSIONS_DESTINATION}" TYPE DIRECTORY FILES "${QORL_EXTENSION_STAGE}/${uuid}")
