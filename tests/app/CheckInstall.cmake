# Installs the build into fresh folders and checks that a desktop finds what it looks for.
# Run as: cmake -DBUILD_DIR=<build> -DPREFIX=<empty folder> -P CheckInstall.cmake
set(id org.kapturix.Kapturix)

# install_into(STAGE PREFIX): cmake --install with that prefix below the DESTDIR STAGE.
function(install_into stage prefix)
  file(REMOVE_RECURSE "${stage}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${stage}
                          ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
                  RESULT_VARIABLE result OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install --prefix ${prefix} failed: ${result}")
  endif()
endfunction()

function(expect_lines file)
  file(STRINGS "${file}" lines)
  foreach(wanted ${ARGN})
    list(FIND lines "${wanted}" found)
    if(found EQUAL -1)
      message(FATAL_ERROR "${file} lacks ${wanted}")
    endif()
  endforeach()
endfunction()

# Any prefix holds the whole installation below itself.
set(stage "${PREFIX}/any")
install_into("${stage}" /opt/kapturix-check)
set(root "${stage}/opt/kapturix-check")
foreach(path
    bin/kapturix
    share/applications/${id}.desktop
    share/icons/hicolor/16x16/apps/kapturix.png
    share/icons/hicolor/32x32/apps/kapturix.png
    share/icons/hicolor/scalable/apps/kapturix.svg
    share/metainfo/${id}.metainfo.xml
    share/man/man1/kapturix.1
    etc/xdg/autostart/${id}.desktop)
  if(NOT EXISTS "${root}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
foreach(entry share/applications/${id}.desktop etc/xdg/autostart/${id}.desktop)
  expect_lines("${root}/${entry}" "[Desktop Entry]" "Type=Application" "Exec=kapturix"
               "Icon=kapturix")
endforeach()
# The autostart entry comes turned off; the metadata names the menu entry it belongs to.
expect_lines("${root}/etc/xdg/autostart/${id}.desktop" "Hidden=true")
file(READ "${root}/share/metainfo/${id}.metainfo.xml" metainfo)
foreach(wanted "<id>${id}</id>" "<launchable type=\"desktop-id\">${id}.desktop</launchable>")
  string(FIND "${metainfo}" "${wanted}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the metadata lacks ${wanted}")
  endif()
endforeach()

# Under /usr, as the package installs, the autostart entry goes where sessions read it.
set(stage "${PREFIX}/usr")
install_into("${stage}" /usr)
if(NOT EXISTS "${stage}/etc/xdg/autostart/${id}.desktop")
  message(FATAL_ERROR "an install under /usr lacks /etc/xdg/autostart/${id}.desktop")
endif()
if(EXISTS "${stage}/usr/etc")
  message(FATAL_ERROR "an install under /usr wrote /usr/etc, which sessions do not read")
endif()
if(NOT EXISTS "${stage}/usr/bin/kapturix")
  message(FATAL_ERROR "an install under /usr lacks /usr/bin/kapturix")
endif()
file(REMOVE_RECURSE "${PREFIX}")
