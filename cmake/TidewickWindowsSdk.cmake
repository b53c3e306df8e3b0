# The Windows build of the main (Linux) build: its switch and where its SDK archive is
# (tidewick-windows-sdk-*.tar.xz, docs/windows.md).
option(TIDEWICK_WINDOWS_BUILD "Cross-build the Windows program and run its tests under wine" ON)
set(TIDEWICK_WINDOWS_SDK_SOURCE "" CACHE PATH
    "Folder holding tidewick-windows-sdk-*.tar.xz (default: ../shared/windows-sdk beside the repository)")

# Sets <archive_var> to the newest archive found ("" when none) and <where_var> to the folder looked in
# first. Looked in: TIDEWICK_WINDOWS_SDK_SOURCE when set, else ../shared/windows-sdk beside the source
# tree and, for a linked git worktree, beside the repository it belongs to.
function(tidewick_find_windows_sdk archive_var where_var)
  set(sdk_sources ${TIDEWICK_WINDOWS_SDK_SOURCE})
  if(NOT sdk_sources)
    get_filename_component(sdk_default ${CMAKE_SOURCE_DIR}/../shared/windows-sdk ABSOLUTE)
    set(sdk_sources ${sdk_default})
    execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} rev-parse --path-format=absolute --git-common-dir
                    OUTPUT_VARIABLE common_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
    if(rc EQUAL 0 AND common_dir)
      get_filename_component(repo_sdk ${common_dir}/../../shared/windows-sdk ABSOLUTE)
      list(APPEND sdk_sources ${repo_sdk})
    endif()
  endif()
  set(archive "")
  foreach(dir IN LISTS sdk_sources)
    file(GLOB found ${dir}/tidewick-windows-sdk-*.tar.xz)
    if(found)
      list(SORT found)
      list(GET found -1 archive)
      break()
    endif()
  endforeach()
  list(GET sdk_sources 0 where)
  set(${archive_var} "${archive}" PARENT_SCOPE)
  set(${where_var} "${where}" PARENT_SCOPE)
endfunction()
