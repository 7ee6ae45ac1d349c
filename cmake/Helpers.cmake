# orv_library(NAME SOURCES... DEPS...): one library per platform service and subsystem.
function(orv_library name)
  cmake_parse_arguments(A "SHARED" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(A_SHARED)
    add_library(${name} SHARED ${A_SOURCES})
    # Without unique symbols, which the loader never lets go, a library that came with a
    # module it loaded is unmapped again when the module is.
    target_compile_options(${name} PRIVATE -fno-gnu-unique)
  else()
    add_library(${name} STATIC ${A_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
endfunction()

# orv_test(NAME SOURCES... DEPS... [FIXTURES name]): one GoogleTest executable, registered
# with CTest; FIXTURES names a CTest fixture its tests need (orv_postgres: the PostgreSQL
# server of tests/support).
function(orv_test name)
  cmake_parse_arguments(A "" "FIXTURES" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  # The environment reaches every discovered test through the executor: a list-valued
  # ENVIRONMENT property does not survive test discovery intact. The locale is fixed so that
  # the process code page (read from it) is the same on every machine; tests of other code
  # pages set theirs explicitly.
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR /usr/bin/env
    LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen ORV_SOURCE_DIR=${CMAKE_SOURCE_DIR} ORV_BINARY_DIR=${CMAKE_BINARY_DIR})
  if(A_FIXTURES)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES FIXTURES_REQUIRED ${A_FIXTURES})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# orv_runtime_deps(TARGET dep...): the shared libraries a program loads at run time (batch
# modules, automation servers) are built before it, when they are part of the build.
function(orv_runtime_deps target)
  foreach(dep IN LISTS ARGN)
    if(TARGET ${dep})
      add_dependencies(${target} ${dep})
    endif()
  endforeach()
endfunction()
