# SPDX-License-Identifier: MIT
# Cross-building for 64-bit Windows with Debian's mingw-w64 (its posix-thread
# compilers, for std::thread), against the static libraries tools/deps.sh
# windows builds into VGAFLOW_WINDOWS_PREFIX.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet}-windres)

if(NOT DEFINED VGAFLOW_WINDOWS_PREFIX)
  if(DEFINED ENV{VGAFLOW_WINDOWS_PREFIX})
    set(VGAFLOW_WINDOWS_PREFIX $ENV{VGAFLOW_WINDOWS_PREFIX})
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(VGAFLOW_WINDOWS_PREFIX $ENV{XDG_CACHE_HOME}/vgaflow/${triplet})
  else()
    set(VGAFLOW_WINDOWS_PREFIX $ENV{HOME}/.cache/vgaflow/${triplet})
  endif()
endif()
set(VGAFLOW_WINDOWS_PREFIX ${VGAFLOW_WINDOWS_PREFIX} CACHE PATH
    "Where tools/deps.sh windows installed the static libraries")

set(CMAKE_FIND_ROOT_PATH /usr/${triplet} ${VGAFLOW_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${VGAFLOW_WINDOWS_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
# Static throughout: the programs import only Windows' own DLLs.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(PKG_CONFIG_ARGN --static)
