# Run by `cmake --install` for each desktop entry (DesktopEntry.cmake): writes the entry with
# its program's full installed path in the Exec line, then installs it (DESTDIR included, and
# listed in the install manifest like every other installed file).
set(bindir "${DESKTOP_ENTRY_BINDIR}")
if(NOT IS_ABSOLUTE "${bindir}")
  set(bindir "${CMAKE_INSTALL_PREFIX}/${bindir}")
endif()
set(path "${bindir}/${DESKTOP_ENTRY_PROGRAM}")
# A path with characters that the Exec line reserves is quoted; inside the quotes ", `, $ and \
# take a backslash, and every backslash of the line is doubled once more, as the entry's
# string escaping wants. A % is written twice.
string(REPLACE "%" "%%" path "${path}")
if(path MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" path "${path}")
  string(REPLACE "\\" "\\\\" path "${path}")
  set(path "\"${path}\"")
endif()
file(READ "${DESKTOP_ENTRY_SOURCE}" entry)
string(REPLACE "\nExec=${DESKTOP_ENTRY_PROGRAM} " "\nExec=${path} " entry "${entry}")
file(WRITE "${DESKTOP_ENTRY_STAGED}" "${entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${DESKTOP_ENTRY_DESTINATION}" TYPE FILE
  FILES "${DESKTOP_ENTRY_STAGED}")
