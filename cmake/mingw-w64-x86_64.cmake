# Cross-compiles for x86-64 Windows with Debian's mingw-w64 (posix thread model).
#
# The Windows program (Qt from the Windows SDK, see docs/windows.md) links the shared mingw runtime,
# as the SDK's DLLs do. Pass the unpacked SDK folder as TIDEWICK_WINDOWS_SDK so that packages are
# found in it. The Qt-free wine test programs of tests/platform/win32 link statically on
# their own (see there), so that they run without the runtime DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TIDEWICK_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TIDEWICK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TIDEWICK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TIDEWICK_MINGW_TRIPLET}-windres)

# try_compile projects read this file again: hand them the SDK folder too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TIDEWICK_WINDOWS_SDK)
set(CMAKE_FIND_ROOT_PATH /usr/${TIDEWICK_MINGW_TRIPLET})
if(TIDEWICK_WINDOWS_SDK)
  list(APPEND CMAKE_FIND_ROOT_PATH ${TIDEWICK_WINDOWS_SDK})
  list(APPEND CMAKE_PREFIX_PATH ${TIDEWICK_WINDOWS_SDK})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
