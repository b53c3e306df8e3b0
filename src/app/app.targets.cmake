# app: the application library (data/app.so beside the host): toolkit, start-up sequence, shell,
# and everything of the receiver, linked from the static targets. It exports one C entry point.
set(TIDEWICK_BIN_DIR ${CMAKE_BINARY_DIR}/bin)

# The shell (window, tray, theme mode, single instance, start-up) as a static target, so that
# tests link it without the entry point.
set(TIDEWICK_APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/app_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_main.h
  ${CMAKE_CURRENT_LIST_DIR}/main_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_window.h
  ${CMAKE_CURRENT_LIST_DIR}/receiver_desktop_app.cpp
  ${CMAKE_CURRENT_LIST_DIR}/receiver_desktop_app.h
  ${CMAKE_CURRENT_LIST_DIR}/shell_screens.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_screens.h
  ${CMAKE_CURRENT_LIST_DIR}/single_instance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/single_instance.h
  ${CMAKE_CURRENT_LIST_DIR}/startup_options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup_options.h
  ${CMAKE_CURRENT_LIST_DIR}/system_color_scheme.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_color_scheme.h
  ${CMAKE_CURRENT_LIST_DIR}/window_memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_memory.h)
add_library(tidewick_app_shell STATIC ${TIDEWICK_APP_SOURCES})
# tidewick_platform is defined by a file included after this one: resolve it at generate time.
target_link_libraries(tidewick_app_shell PUBLIC tidewick_ui tidewick_core Qt6::Widgets Qt6::Network
  $<TARGET_NAME_IF_EXISTS:tidewick_platform>)
target_compile_definitions(tidewick_app_shell PUBLIC TIDEWICK_PRODUCT_VERSION="${TIDEWICK_VERSION_TEXT}")
tidewick_warnings(tidewick_app_shell)

add_library(app SHARED ${CMAKE_CURRENT_LIST_DIR}/app_entry.cpp ${CMAKE_CURRENT_SOURCE_DIR}/host/app_entry.h)
target_link_libraries(app PRIVATE tidewick_app_shell)
# The file is data/app.so on every platform (on Windows a DLL under that name); the Windows import
# library goes to lib/, out of the program's folder.
set_target_properties(app PROPERTIES
  PREFIX "" SUFFIX ".so"
  LIBRARY_OUTPUT_DIRECTORY ${TIDEWICK_BIN_DIR}/data
  RUNTIME_OUTPUT_DIRECTORY ${TIDEWICK_BIN_DIR}/data
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
tidewick_warnings(app)
if(NOT WIN32)
  # The static targets' symbols stay inside the library: only the entry point is exported. The
  # loader then has thousands of names fewer to read, hash and relocate at every start.
  target_link_options(app PRIVATE -Wl,--exclude-libs,ALL)
endif()

# The asset folder beside the library: data/app_assets/assets/icon/{tray_icon.ico,app_icon.png}.
set(TIDEWICK_ASSET_FILES
  ${CMAKE_CURRENT_SOURCE_DIR}/assets/icon/tray_icon.ico
  ${CMAKE_CURRENT_SOURCE_DIR}/assets/icon/app_icon.png)
set(TIDEWICK_ASSET_OUTPUTS)
foreach(f IN LISTS TIDEWICK_ASSET_FILES)
  get_filename_component(name ${f} NAME)
  set(out ${TIDEWICK_BIN_DIR}/data/app_assets/assets/icon/${name})
  add_custom_command(OUTPUT ${out} COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${out} DEPENDS ${f})
  list(APPEND TIDEWICK_ASSET_OUTPUTS ${out})
endforeach()
add_custom_target(tidewick_app_assets DEPENDS ${TIDEWICK_ASSET_OUTPUTS})
add_dependencies(app tidewick_app_assets)
# The whole program (host and library): `cmake --build <dir> --target tidewick_receiver`.
add_custom_target(tidewick_receiver)
add_dependencies(tidewick_receiver app tidewick_desktop)

# Draws the icon files under assets/icon/ (run by hand; the files are committed) and, for the Linux
# package, the icon theme's sizes (`./package linux` runs it).
add_executable(tidewick_make_icons EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/assets/make_icons.cpp)
target_link_libraries(tidewick_make_icons PRIVATE Qt6::Gui)
tidewick_warnings(tidewick_make_icons)
