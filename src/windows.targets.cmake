# Windows: what the program loads besides its own files, copied beside tidewick_desktop.exe so that
# <build>/bin runs as it is (and is what a package takes):
#   bin/Qt6{Core,Gui,Widgets,Network,WebSockets}.dll and the mingw runtime DLLs (libstdc++-6,
#   libgcc_s_seh-1, libwinpthread-1), all from the Windows SDK;
#   bin/platforms/qwindows.dll, bin/styles/qwindowsvistastyle.dll, bin/tls/qschannelbackend.dll and
#   qcertonlybackend.dll, bin/imageformats/qico.dll (the tray icon is an .ico file).
# Qt looks for plugins in the executable's folder, so no qt.conf is needed.
if(NOT WIN32)
  return()
endif()

set(TIDEWICK_WINDOWS_RUNTIME_DLLS)
foreach(t Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::WebSockets)
  list(APPEND TIDEWICK_WINDOWS_RUNTIME_DLLS $<TARGET_FILE:${t}>)
endforeach()
foreach(name libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  if(NOT EXISTS ${TIDEWICK_WINDOWS_SDK}/bin/${name})
    message(FATAL_ERROR "The Windows SDK has no ${name} in its bin/ folder")
  endif()
  list(APPEND TIDEWICK_WINDOWS_RUNTIME_DLLS ${TIDEWICK_WINDOWS_SDK}/bin/${name})
endforeach()

set(TIDEWICK_WINDOWS_PLUGINS
  platforms Qt6::QWindowsIntegrationPlugin
  styles Qt6::QWindowsVistaStylePlugin
  tls Qt6::QSchannelBackendPlugin
  tls Qt6::QTlsBackendCertOnlyPlugin
  imageformats Qt6::QICOPlugin)

set(copy_commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${TIDEWICK_WINDOWS_RUNTIME_DLLS} ${TIDEWICK_BIN_DIR})
set(plugin_files)
while(TIDEWICK_WINDOWS_PLUGINS)
  list(POP_FRONT TIDEWICK_WINDOWS_PLUGINS folder plugin)
  if(NOT TARGET ${plugin})
    message(FATAL_ERROR "The Windows SDK lacks the Qt plugin ${plugin}")
  endif()
  list(APPEND copy_commands COMMAND ${CMAKE_COMMAND} -E make_directory ${TIDEWICK_BIN_DIR}/${folder}
       COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${plugin}> ${TIDEWICK_BIN_DIR}/${folder})
  list(APPEND plugin_files $<TARGET_FILE:${plugin}>)
endwhile()

set(stamp ${CMAKE_CURRENT_BINARY_DIR}/windows_runtime.stamp)
add_custom_command(OUTPUT ${stamp} ${copy_commands} COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
                   DEPENDS ${TIDEWICK_WINDOWS_RUNTIME_DLLS} ${plugin_files} VERBATIM)
add_custom_target(tidewick_windows_runtime DEPENDS ${stamp})
add_dependencies(tidewick_receiver tidewick_windows_runtime)
