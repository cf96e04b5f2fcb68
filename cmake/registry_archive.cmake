# Source archives from the package registry, fetched by pinned URL into a per-machine cache and
# checked against their SHA-256: nothing is built from an archive that does not match.
#
#   OSTREL_DEPS_CACHE  the cache directory (default: $XDG_CACHE_HOME/ostrel, else ~/.cache/ostrel,
#                      else the build tree); a CMake variable or an environment variable
include_guard(GLOBAL)

# Each setting not given as a CMake variable is taken from the environment variable of its name.
function(ostrel_settings_from_environment)
  foreach(setting IN LISTS ARGN)
    if(NOT ${setting} AND DEFINED ENV{${setting}})
      set(${setting} "$ENV{${setting}}" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

ostrel_settings_from_environment(OSTREL_DEPS_CACHE)

# A directory we can write to, or an empty result.
function(ostrel_writable_dir dir out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}" RESULT_VARIABLE made OUTPUT_QUIET ERROR_QUIET)
  if(made EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} -E touch "${dir}/.writable" RESULT_VARIABLE touched OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(made EQUAL 0 AND touched EQUAL 0)
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

function(ostrel_cache_dir out)
  set(candidates "${OSTREL_DEPS_CACHE}")
  if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    list(APPEND candidates "$ENV{XDG_CACHE_HOME}/ostrel")
  endif()
  if(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
    list(APPEND candidates "$ENV{HOME}/.cache/ostrel")
  endif()
  list(APPEND candidates "${CMAKE_BINARY_DIR}/_deps")
  foreach(dir IN LISTS candidates)
    if(dir)
      ostrel_writable_dir("${dir}" usable)
      if(usable)
        set(${out} "${usable}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  message(FATAL_ERROR "ostrel: no writable directory for built dependencies (set OSTREL_DEPS_CACHE)")
endfunction()

# The checked archive of `label`: the one the variable named `setting` gives, else `cached`,
# downloaded from `url` first when it is not there yet.
function(ostrel_registry_archive label url sha256 setting cached out)
  set(archive "${${setting}}")
  if(NOT archive)
    set(archive "${cached}")
    if(NOT EXISTS "${archive}")
      message(STATUS "ostrel: fetching ${label} (sdist, PyPI)")
      file(DOWNLOAD "${url}" "${archive}.part" EXPECTED_HASH SHA256=${sha256} STATUS status TLS_VERIFY ON)
      list(GET status 0 code)
      if(NOT code EQUAL 0)
        file(REMOVE "${archive}.part")
        list(GET status 1 text)
        message(FATAL_ERROR "ostrel: could not fetch ${label}: ${text}. Offline, set ${setting} to "
                            "the downloaded archive.")
      endif()
      file(RENAME "${archive}.part" "${archive}")
    endif()
  endif()
  file(SHA256 "${archive}" actual)
  if(NOT actual STREQUAL sha256)
    message(FATAL_ERROR "ostrel: ${archive} has SHA-256 ${actual}, expected ${sha256} (${label}); refusing to build it")
  endif()
  set(${out} "${archive}" PARENT_SCOPE)
endfunction()
