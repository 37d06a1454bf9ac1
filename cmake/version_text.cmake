# SPDX-License-Identifier: MIT
# Writes OUTPUT, the header that holds what --version prints: VERSION, and the
# git description of SOURCE_DIR when it is a git checkout. A build from a
# tarball or a Debian source package has none and prints the version alone.
# Run at every build; OUTPUT is rewritten only when its text changes, so a new
# commit recompiles one file.
# usage: cmake -DSOURCE_DIR=... -DVERSION=... -DGIT_EXECUTABLE=... -DOUTPUT=... -P version_text.cmake
cmake_minimum_required(VERSION 3.25)
set(text "vgaflow ${VERSION}")
if(GIT_EXECUTABLE AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(
    COMMAND "${GIT_EXECUTABLE}" describe --always --dirty
    WORKING_DIRECTORY "${SOURCE_DIR}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE description
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
  if(result EQUAL 0 AND description)
    string(APPEND text " (git ${description})")
  endif()
endif()
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT "// Made by cmake/version_text.cmake at every build.\n#pragma once\nconstexpr const char* VersionText = \"@text@\";\n" @ONLY)
