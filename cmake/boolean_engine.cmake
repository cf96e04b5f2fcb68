# The boolean engine: Manifold (Apache-2.0), built as a static library from the source
# distribution of manifold3d on PyPI, with its 2-D, parallel, test and binding parts off.
#
# The archive is fetched by its pinned URL and checked against its SHA-256; nothing is built from
# an archive that does not match. The built library is kept in a per-machine cache, so that the
# package build, the C++ test build and the sanitizer build of one machine share one engine build.
#
# Offline or custom builds (CMake variables, or environment variables of the same name):
#   OSTREL_MANIFOLD_SOURCE_DIR  an unpacked manifold3d source tree of this version
#   OSTREL_MANIFOLD_ARCHIVE     the downloaded sdist (checked against the hash)
#   OSTREL_DEPS_CACHE           the cache directory (registry_archive.cmake)
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/registry_archive.cmake)

set(OSTREL_MANIFOLD_VERSION 3.5.5)
set(OSTREL_MANIFOLD_URL
    "https://files.pythonhosted.org/packages/9e/f0/6884cbd1f12f80345eff5e78a94eb5c606d45ee37d9be454ab9547557fa6/manifold3d-3.5.5.tar.gz")
set(OSTREL_MANIFOLD_SHA256 c506df413e749c80d323998c3ec7e2cb6e29e1a97b7d73e8740ddfb3490aa64f)

ostrel_settings_from_environment(OSTREL_MANIFOLD_SOURCE_DIR OSTREL_MANIFOLD_ARCHIVE)

# The unpacked sources: the given tree, or the given or downloaded archive once checked.
function(ostrel_manifold_sources cache work out)
  if(OSTREL_MANIFOLD_SOURCE_DIR)
    if(NOT EXISTS "${OSTREL_MANIFOLD_SOURCE_DIR}/src/manifold.cpp")
      message(FATAL_ERROR "ostrel: OSTREL_MANIFOLD_SOURCE_DIR=${OSTREL_MANIFOLD_SOURCE_DIR} is not a manifold3d source tree")
    endif()
    set(${out} "${OSTREL_MANIFOLD_SOURCE_DIR}" PARENT_SCOPE)
    return()
  endif()
  ostrel_registry_archive("manifold3d ${OSTREL_MANIFOLD_VERSION}" "${OSTREL_MANIFOLD_URL}" "${OSTREL_MANIFOLD_SHA256}"
                         OSTREL_MANIFOLD_ARCHIVE "${cache}/manifold3d-${OSTREL_MANIFOLD_VERSION}.tar.gz" archive)
  file(REMOVE_RECURSE "${work}/src")
  file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${work}/src")
  set(${out} "${work}/src/manifold3d-${OSTREL_MANIFOLD_VERSION}" PARENT_SCOPE)
endfunction()

function(ostrel_build_manifold cache prefix)
  set(work "${CMAKE_BINARY_DIR}/_manifold")
  ostrel_manifold_sources("${cache}" "${work}" source)
  set(generator -G "${CMAKE_GENERATOR}")
  if(CMAKE_MAKE_PROGRAM)
    list(APPEND generator "-DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}")
  endif()
  message(STATUS "ostrel: building the boolean engine (manifold ${OSTREL_MANIFOLD_VERSION}) into ${prefix}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${source}" -B "${work}/build" ${generator}
            "-DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}" -DCMAKE_BUILD_TYPE=Release
            "-DCMAKE_INSTALL_PREFIX=${prefix}" -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_POSITION_INDEPENDENT_CODE=ON
            -DBUILD_SHARED_LIBS=OFF -DMANIFOLD_CROSS_SECTION=OFF -DMANIFOLD_PAR=OFF -DMANIFOLD_TEST=OFF
            -DMANIFOLD_PYBIND=OFF -DMANIFOLD_CBIND=OFF -DMANIFOLD_DOWNLOADS=OFF
    RESULT_VARIABLE configured OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(NOT configured EQUAL 0)
    message(FATAL_ERROR "ostrel: configuring manifold failed:\n${log}")
  endif()
  cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
  execute_process(COMMAND ${CMAKE_COMMAND} --build "${work}/build" --target install --parallel ${cores}
                  RESULT_VARIABLE built OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(NOT built EQUAL 0)
    message(FATAL_ERROR "ostrel: building manifold failed:\n${log}")
  endif()
  file(WRITE "${prefix}/.complete" "${OSTREL_MANIFOLD_SHA256}\n")
  file(REMOVE_RECURSE "${work}")
endfunction()

function(ostrel_provide_manifold)
  ostrel_cache_dir(cache)
  # One build per machine and processor; the library is plain C++17 against the system's C++
  # runtime, so every compiler of the machine links it.
  set(prefix "${cache}/manifold-${OSTREL_MANIFOLD_VERSION}-${CMAKE_SYSTEM_PROCESSOR}")
  if(NOT EXISTS "${prefix}/.complete")
    # Concurrent configures of one machine wait for each other rather than build twice.
    file(LOCK "${cache}/manifold-${OSTREL_MANIFOLD_VERSION}.lock" GUARD FUNCTION TIMEOUT 3600)
    if(NOT EXISTS "${prefix}/.complete")
      file(REMOVE_RECURSE "${prefix}")
      ostrel_build_manifold("${cache}" "${prefix}")
    endif()
  endif()
  find_package(manifold ${OSTREL_MANIFOLD_VERSION} EXACT CONFIG REQUIRED PATHS "${prefix}" NO_DEFAULT_PATH)
  # Seen by every directory that links ostrel_geometry (the module, tests, fuzz harnesses).
  set_target_properties(manifold::manifold PROPERTIES IMPORTED_GLOBAL TRUE)
endfunction()

if(NOT TARGET manifold::manifold)
  ostrel_provide_manifold()
endif()
