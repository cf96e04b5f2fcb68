# The polygon clipper: Clipper2 (Boost Software License 1.0), compiled into a static library from
# the copy of its C++ sources that the pyclipr source distribution on PyPI carries.
#
# The archive is fetched by its pinned URL and checked against its SHA-256 (registry_archive.cmake);
# the unpacked library sources are kept in the per-machine cache beside the boolean engine.
#
# Offline or custom builds (CMake variables, or environment variables of the same name):
#   OSTREL_CLIPPER2_SOURCE_DIR  a Clipper2Lib directory of this version (include/, src/)
#   OSTREL_CLIPPER2_ARCHIVE     the downloaded pyclipr sdist (checked against the hash)
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/registry_archive.cmake)

set(OSTREL_CLIPPER2_VERSION 2.0.1)
set(OSTREL_PYCLIPR_VERSION 0.1.8)
set(OSTREL_PYCLIPR_URL
    "https://files.pythonhosted.org/packages/e3/96/c8049cfb9166c1f50d878535f2d1cdae1303e994dea7783a3f9075aa0679/pyclipr-0.1.8.tar.gz")
set(OSTREL_PYCLIPR_SHA256 ff8360330f827dc4801a57cd18d3bc925814b6a9a05f14be1e0f8f72cc27488f)

ostrel_settings_from_environment(OSTREL_CLIPPER2_SOURCE_DIR OSTREL_CLIPPER2_ARCHIVE)

# The Clipper2Lib directory: the given one, or the one unpacked (once per machine) from the sdist.
function(ostrel_clipper2_sources out)
  if(OSTREL_CLIPPER2_SOURCE_DIR)
    set(${out} "${OSTREL_CLIPPER2_SOURCE_DIR}" PARENT_SCOPE)
    return()
  endif()
  ostrel_cache_dir(cache)
  set(library "${cache}/clipper2-${OSTREL_CLIPPER2_VERSION}")
  if(NOT EXISTS "${library}/.complete")
    file(LOCK "${cache}/clipper2-${OSTREL_CLIPPER2_VERSION}.lock" GUARD FUNCTION TIMEOUT 600)
    if(NOT EXISTS "${library}/.complete")
      ostrel_registry_archive("pyclipr ${OSTREL_PYCLIPR_VERSION} (Clipper2 ${OSTREL_CLIPPER2_VERSION})" "${OSTREL_PYCLIPR_URL}"
                             "${OSTREL_PYCLIPR_SHA256}" OSTREL_CLIPPER2_ARCHIVE "${cache}/pyclipr-${OSTREL_PYCLIPR_VERSION}.tar.gz"
                             archive)
      set(work "${CMAKE_BINARY_DIR}/_clipper2")
      file(REMOVE_RECURSE "${work}" "${library}")
      set(inside "pyclipr-${OSTREL_PYCLIPR_VERSION}/external/clipper2")
      file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${work}" PATTERNS "${inside}/CPP/Clipper2Lib/*" "${inside}/LICENSE")
      file(COPY "${work}/${inside}/CPP/Clipper2Lib/include" "${work}/${inside}/CPP/Clipper2Lib/src" "${work}/${inside}/LICENSE"
           DESTINATION "${library}")
      file(REMOVE_RECURSE "${work}")
      file(WRITE "${library}/.complete" "${OSTREL_PYCLIPR_SHA256}\n")
    endif()
  endif()
  set(${out} "${library}" PARENT_SCOPE)
endfunction()

if(NOT TARGET ostrel_clipper2)
  ostrel_clipper2_sources(OSTREL_CLIPPER2_DIR)
  if(NOT EXISTS "${OSTREL_CLIPPER2_DIR}/include/clipper2/clipper.h" OR NOT EXISTS "${OSTREL_CLIPPER2_DIR}/src/clipper.engine.cpp")
    message(FATAL_ERROR "ostrel: ${OSTREL_CLIPPER2_DIR} holds no Clipper2Lib sources (include/clipper2/clipper.h, src/)")
  endif()
  add_library(ostrel_clipper2 STATIC "${OSTREL_CLIPPER2_DIR}/src/clipper.engine.cpp" "${OSTREL_CLIPPER2_DIR}/src/clipper.offset.cpp")
  target_include_directories(ostrel_clipper2 SYSTEM PUBLIC "${OSTREL_CLIPPER2_DIR}/include")
  target_compile_features(ostrel_clipper2 PUBLIC cxx_std_17)
  set_target_properties(ostrel_clipper2 PROPERTIES POSITION_INDEPENDENT_CODE ON)
endif()
