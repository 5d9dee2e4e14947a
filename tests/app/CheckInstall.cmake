# Installs the build into a fresh prefix and checks that a desktop finds what it looks for.
# Run as: cmake -DBUILD_DIR=<build> -DPREFIX=<empty folder> -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path
    bin/kapturix
    share/applications/kapturix.desktop
    share/icons/hicolor/16x16/apps/kapturix.png
    share/icons/hicolor/32x32/apps/kapturix.png
    share/icons/hicolor/scalable/apps/kapturix.svg
    etc/xdg/autostart/kapturix.desktop
    share/man/man1/kapturix.1)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
foreach(entry share/applications/kapturix.desktop etc/xdg/autostart/kapturix.desktop)
  file(STRINGS "${PREFIX}/${entry}" lines)
  foreach(wanted "[Desktop Entry]" "Type=Application" "Exec=kapturix" "Icon=kapturix")
    list(FIND lines "${wanted}" found)
    if(found EQUAL -1)
      message(FATAL_ERROR "${entry} lacks ${wanted}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
