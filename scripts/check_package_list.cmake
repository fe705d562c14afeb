# Checks that the CMake files and scripts/setup.sh agree on the Debian packages of the build:
# every package that a nimbara_find_package / nimbara_pkg_check_modules call names after DEBIAN
# is on setup.sh's NIMBARA_PACKAGES, and no CMake file searches for a package without naming
# its Debian package (a bare find_package or pkg_check_modules).
#   cmake -DNIMBARA_ROOT=<source root> -P scripts/check_package_list.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT NIMBARA_ROOT)
  message(FATAL_ERROR "usage: cmake -DNIMBARA_ROOT=<source root> -P check_package_list.cmake")
endif()

file(READ ${NIMBARA_ROOT}/scripts/setup.sh setup)
if(NOT setup MATCHES "NIMBARA_PACKAGES=\\(([^)]*)\\)")
  message(FATAL_ERROR "scripts/setup.sh has no NIMBARA_PACKAGES=( ... ) list")
endif()
string(REGEX REPLACE "#[^\n]*" "" installed "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "[^ \t\n]+" installed "${installed}")

file(GLOB_RECURSE cmake_files RELATIVE ${NIMBARA_ROOT}
  ${NIMBARA_ROOT}/CMakeLists.txt ${NIMBARA_ROOT}/src/*CMakeLists.txt
  ${NIMBARA_ROOT}/tests/*CMakeLists.txt ${NIMBARA_ROOT}/bench/*CMakeLists.txt)

set(named "")
set(problems "")
foreach(file ${cmake_files})
  file(READ ${NIMBARA_ROOT}/${file} text)
  string(REGEX REPLACE "#[^\n]*" "" text "${text}")
  string(REGEX MATCHALL "nimbara_(find_package|pkg_check_modules)\\([^)]*\\)" calls "${text}")
  foreach(call ${calls})
    if(NOT call MATCHES "DEBIAN([^)]*)\\)")
      string(APPEND problems "\n  ${file}: names no Debian package: ${call}")
      continue()
    endif()
    string(REGEX MATCHALL "[^ \t\n]+" packages "${CMAKE_MATCH_1}")
    foreach(package ${packages})
      list(APPEND named ${package})
      if(NOT package IN_LIST installed)
        string(APPEND problems "\n  ${file}: ${package} is not on scripts/setup.sh's NIMBARA_PACKAGES")
      endif()
    endforeach()
  endforeach()
  # The wrappers themselves forward their arguments (find_package(${...})).
  string(REGEX MATCHALL "(^|[^a-z_])(find_package|pkg_check_modules)\\([^$)][^)]*\\)" bare "${text}")
  foreach(call ${bare})
    string(STRIP "${call}" call)
    string(APPEND problems "\n  ${file}: searches without naming the Debian package: ${call}")
  endforeach()
endforeach()

if(NOT named)
  string(APPEND problems "\n  no CMake file names a Debian package (has the wrapper been renamed?)")
endif()
if(problems)
  message(FATAL_ERROR "The CMake files and scripts/setup.sh disagree:${problems}")
endif()
list(REMOVE_DUPLICATES named)
list(LENGTH named count)
message(STATUS "All ${count} Debian packages named by the CMake files are on the setup script's list")
