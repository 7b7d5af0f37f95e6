# install_desktop_entry(<entry file> <program>): installs a desktop entry under
# share/applications with its "Exec=<program> ..." line naming the program by the full path it
# is installed under. The path is filled in when the entry is installed, so that
# `cmake --install build --prefix DIR` gives entries that work without DIR/bin on PATH.
function(install_desktop_entry entry program)
  get_filename_component(name ${entry} NAME)
  install(CODE "
    set(DESKTOP_ENTRY_SOURCE \"${entry}\")
    set(DESKTOP_ENTRY_STAGED \"${CMAKE_BINARY_DIR}/desktop-entries/${name}\")
    set(DESKTOP_ENTRY_PROGRAM \"${program}\")
    set(DESKTOP_ENTRY_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
    set(DESKTOP_ENTRY_DESTINATION \"${CMAKE_INSTALL_DATADIR}/applications\")
    include(\"${CMAKE_CURRENT_FUNCTION_LIST_DIR}/fill_desktop_entry.cmake\")")
endfunction()
