# Debian packages through CPack (`scripts/package`): "snowtrot", the app with its assets, menu
# entry, icons and AppStream metadata; "snowtrot-service", the share service and the render
# program with their systemd units. The app finds its assets at ../share/snowtrot beside itself.
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(generated ${CMAKE_BINARY_DIR}/packaging)
set(app_id app.snowtrot.Snowtrot)

# The app.
install(TARGETS snowtrot_app RUNTIME DESTINATION bin COMPONENT app)
install(DIRECTORY ${SNOWTROT_ASSET_DIR}/ DESTINATION share/snowtrot COMPONENT app
  PATTERN icons EXCLUDE PATTERN *.part EXCLUDE)
foreach(size 16 24 32 48 64 128 256 512)
  install(FILES ${SNOWTROT_ASSET_DIR}/icons/${size}x${size}/snowtrot.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ${app_id}.png COMPONENT app OPTIONAL)
endforeach()
install(FILES ${packaging}/${app_id}.desktop DESTINATION share/applications COMPONENT app)
configure_file(${packaging}/${app_id}.metainfo.xml ${generated}/${app_id}.metainfo.xml @ONLY)
install(FILES ${generated}/${app_id}.metainfo.xml DESTINATION share/metainfo COMPONENT app)

# The service and the render program, which draws with the app's assets.
if(TARGET snowtrot_service_app)
  install(TARGETS snowtrot_service_app snowtrot_render_app RUNTIME DESTINATION bin COMPONENT service)
  install(FILES ${packaging}/snowtrot-service.service ${packaging}/snowtrot-render.service
    DESTINATION lib/systemd/system COMPONENT service)
endif()

# Each package's copyright, changelog and manual pages, as Debian asks.
configure_file(${packaging}/changelog ${generated}/changelog @ONLY)
add_custom_command(OUTPUT ${generated}/changelog.gz
  COMMAND gzip -9nc ${generated}/changelog > ${generated}/changelog.gz
  DEPENDS ${generated}/changelog VERBATIM)
set(compressed ${generated}/changelog.gz)
foreach(page snowtrot snowtrot-service snowtrot-render)
  configure_file(${packaging}/man/${page}.1 ${generated}/${page}.1 @ONLY)
  add_custom_command(OUTPUT ${generated}/${page}.1.gz
    COMMAND gzip -9nc ${generated}/${page}.1 > ${generated}/${page}.1.gz
    DEPENDS ${generated}/${page}.1 VERBATIM)
  list(APPEND compressed ${generated}/${page}.1.gz)
endforeach()
add_custom_target(package_documents ALL DEPENDS ${compressed})
foreach(component app service)
  set(name snowtrot)
  set(pages snowtrot)
  if(component STREQUAL "service")
    set(name snowtrot-service)
    set(pages snowtrot-service snowtrot-render)
  endif()
  install(FILES ${packaging}/copyright ${generated}/changelog.gz DESTINATION share/doc/${name} COMPONENT ${component})
  foreach(page ${pages})
    install(FILES ${generated}/${page}.1.gz DESTINATION share/man/man1 COMPONENT ${component})
  endforeach()
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME snowtrot)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Snowtrot developers")
set(CPACK_PACKAGE_CONTACT "The Snowtrot developers <packages@snowtrot.app>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL app service)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_APP_PACKAGE_NAME snowtrot)
set(CPACK_DEBIAN_APP_PACKAGE_SECTION graphics)
set(CPACK_COMPONENT_APP_DESCRIPTION "put friends' faces on five dancing elves
Snowtrot is a holiday app: choose photos of your friends, fit each face into
an elf's head, cast five elves and watch them dance, then share the dance by
e-mail. On the desktop it runs in a window shaped like a phone.")
set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME snowtrot-service)
set(CPACK_DEBIAN_SERVICE_PACKAGE_SECTION web)
set(CPACK_DEBIAN_SERVICE_PACKAGE_DEPENDS "snowtrot (= ${PROJECT_VERSION}), adduser")
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_EXTRA ${packaging}/postinst ${packaging}/postrm)
set(CPACK_COMPONENT_SERVICE_DESCRIPTION "share service and render workers for Snowtrot
The service behind the app's sharing: the signed endpoint that stores faces and
dances, the share pages recipients open, the mail outbox, and render workers
that turn a shared dance into a video with the app's own drawing. systemd
units run it, or render-only workers beside a shared database, as their own
user in a hardened sandbox with state in /var/lib/snowtrot.")
include(CPack)

# The packages built from this build, extracted and run (tests/package); not from instrumented
# builds, whose programs are not what a package ships.
if(SNOWTROT_TESTS AND TARGET snowtrot_service_app AND NOT SNOWTROT_SANITIZE AND NOT SNOWTROT_FUZZ)
  add_test(NAME Packages.ExtractedAndRun
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package/extracted-packages.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(Packages.ExtractedAndRun PROPERTIES TIMEOUT 300)
endif()
