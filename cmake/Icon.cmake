# install_icon(<svg file>): installs an application's icon into the hicolor theme, as the SVG
# and as PNG pictures of the usual sizes for the desktops and software centres that want
# pixels. The PNGs are drawn from the SVG at build time by rsvg-convert (Debian package
# librsvg2-bin); without it only the SVG is installed, and the configuration says so.
function(install_icon svg)
  get_filename_component(name ${svg} NAME_WE)
  install(FILES ${svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  find_program(RSVG_CONVERT rsvg-convert)
  if(NOT RSVG_CONVERT)
    set(KELVRAN_LEFT_OUT ${KELVRAN_LEFT_OUT}
      "the PNG icons (rsvg-convert, Debian package librsvg2-bin, not found)" PARENT_SCOPE)
    return()
  endif()
  set(pictures)
  foreach(size 32 48 64 128 256)
    set(folder ${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    add_custom_command(OUTPUT ${folder}/${name}.png
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${folder}/${name}.png ${svg}
      DEPENDS ${svg} VERBATIM)
    list(APPEND pictures ${folder}/${name}.png)
    install(FILES ${folder}/${name}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(${name}_icons ALL DEPENDS ${pictures})
endfunction()
