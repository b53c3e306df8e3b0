# The Debian package of the Linux program (label deb):
#   deb_package   `./package linux` packs this build twice, as its own version and as an older one
#                 (the fixture of deb_install), and checks the package without installing it: layout,
#                 dependencies, menu entry, icon sizes, lintian; bad options are refused
#   deb_install   installs the older package with apt, runs the installed program against the
#                 stand-in service (pairing, a paste, start at login from the tray menu), upgrades
#                 to the current package and checks that the pairing and the start at login survive,
#                 then removes and purges it and looks for anything left behind. It changes the
#                 machine: it needs root or passwordless sudo and is skipped otherwise.
# The tests use targets of later test folders, so they are defined once every folder is read.
function(tidewick_linux_package_tests)
  if(WIN32 OR NOT TARGET tidewick_receiver OR NOT TARGET tidewick_make_icons OR NOT TARGET tidewick_devservice
     OR NOT TARGET tidewick_send OR NOT TARGET tidewick_desktop_probe)
    return()
  endif()
  set(dir ${CMAKE_SOURCE_DIR}/tests/system/linux_package)
  set(out ${CMAKE_BINARY_DIR}/package-deb)
  # What the package is made of, built with everything else (the icon tool is not built by default).
  add_custom_target(tidewick_deb_inputs ALL)
  add_dependencies(tidewick_deb_inputs tidewick_receiver tidewick_make_icons)

  add_test(NAME deb_package COMMAND ${dir}/deb_package_test ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${out})
  set_tests_properties(deb_package PROPERTIES FIXTURES_SETUP tidewick_deb_package TIMEOUT 600 LABELS deb)

  add_test(NAME deb_install COMMAND ${dir}/deb_install_test ${CMAKE_SOURCE_DIR} ${out}
           $<TARGET_FILE:tidewick_devservice> $<TARGET_FILE:tidewick_send> $<TARGET_FILE:tidewick_desktop_probe>)
  set_tests_properties(deb_install PROPERTIES FIXTURES_REQUIRED tidewick_deb_package TIMEOUT 900 LABELS deb
                       SKIP_RETURN_CODE 77)
endfunction()
cmake_language(DEFER CALL tidewick_linux_package_tests)
