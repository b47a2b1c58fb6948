# Installed layout: the window program lives in its own folder with the files
# it loads from beside itself (sounds, help page); bin/ holds a link to it.
set(ORV_APP_DIR ${CMAKE_INSTALL_LIBEXECDIR}/orvandel)
if(TARGET orvandel)
  install(TARGETS orvandel RUNTIME DESTINATION ${ORV_APP_DIR})
endif()
install(FILES ${ORV_BESIDE_FILES} DESTINATION ${ORV_APP_DIR})
file(RELATIVE_PATH _link_target ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${ORV_APP_DIR}/orvandel)
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  execute_process(COMMAND \${CMAKE_COMMAND} -E create_symlink ${_link_target}
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/orvandel\")")
install(FILES ${PROJECT_SOURCE_DIR}/res/linux/org.orvandel.Orvandel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ORV_GENERATED_DIR}/org.orvandel.Orvandel.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 22 24 32 48 64 128 256)
  set(_icon ${PROJECT_SOURCE_DIR}/res/icons/orvandel-${size}.png)
  if(EXISTS ${_icon})
    install(FILES ${_icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME orvandel.png)
  endif()
endforeach()

set(CPACK_PACKAGE_NAME orvandel)
set(CPACK_PACKAGE_VENDOR "The Orvandel developers")
set(CPACK_PACKAGE_CONTACT "support@orvandel.org")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Chromatic tuner, tone generator and metronome for musicians")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse")
include(CPack)
