# Precompiled headers: the heavy common headers (the standard library's usual ones, fmt,
# nlohmann JSON, Boost.Asio and Beast, and GoogleTest for tests) are compiled once per kind
# of target and reused by every target of that kind.
#
#   fizzmoot_precompiled(TARGET KIND)   KIND: app, app_test, media or media_test
#
# A precompiled header is only usable where the compiler sees the same flags and macro
# definitions, so each kind has an owner target that links what its users link: the
# application's libraries (app), fizzmoot-media's (media, with its Boost options), and the
# test programs of each (with GoogleTest). A target whose flags differ anyway is not harmed:
# the compiler then reads the headers as usual.
option(FIZZMOOT_PCH "Precompile the heavy common headers" ON)

# Clang stamps each precompiled header with the time it was made, so every rebuild of it
# would miss ccache and so would every file that uses it. Without the stamp it hits.
if(FIZZMOOT_PCH AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
endif()

# Test programs compile without optimisation in every tree: they are glue around the code
# under test, which keeps the tree's own flags, and -O0 halves their compile time. Every
# target of a test kind takes these options, so its precompiled header still fits.
add_library(fz_test_options INTERFACE)
target_compile_options(fz_test_options INTERFACE -O0)

set(FZ_PCH_HEADERS
    <algorithm> <chrono> <cstdint> <functional> <map> <memory> <mutex> <optional> <string>
    <string_view> <thread> <vector> <fmt/format.h> <nlohmann/json.hpp> <boost/asio.hpp>
    <boost/beast.hpp>)

function(fz_pch_owner kind)
  set(owner fz_pch_${kind})
  set(source ${CMAKE_BINARY_DIR}/pch/${kind}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The owner of the ${kind} precompiled header.\n")
  add_library(${owner} OBJECT ${source})
  target_link_libraries(${owner} PRIVATE ${ARGN})
  set(headers ${FZ_PCH_HEADERS})
  if(kind MATCHES "_test$")
    list(APPEND headers <gtest/gtest.h>)
    target_link_libraries(${owner} PRIVATE fz_test_options)
  endif()
  target_precompile_headers(${owner} PRIVATE ${headers})
endfunction()

function(fizzmoot_precompiled target kind)
  if(kind MATCHES "_test$")
    target_link_libraries(${target} PRIVATE fz_test_options)
  endif()
  if(NOT FIZZMOOT_PCH)
    return()
  endif()
  if(NOT TARGET fz_pch_${kind})
    set(app_deps Boost::boost fmt::fmt nlohmann_json::nlohmann_json Threads::Threads)
    set(media_deps ${app_deps})
    if(kind STREQUAL "app")
      fz_pch_owner(app ${app_deps})
    elseif(kind STREQUAL "app_test")
      fz_pch_owner(app_test ${app_deps} GTest::gtest)
    elseif(kind STREQUAL "media")
      fz_pch_owner(media ${media_deps} fz_mediaserver_options)
    elseif(kind STREQUAL "media_test")
      fz_pch_owner(media_test ${media_deps} fz_mediaserver_options GTest::gtest)
    else()
      message(FATAL_ERROR "no precompiled header of the kind ${kind}")
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM fz_pch_${kind})
endfunction()
