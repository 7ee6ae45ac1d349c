# orv_library(NAME SOURCES... DEPS...): one library per platform service and subsystem. A
# shared one is installed (cmake/Install.cmake); the static ones end up inside what links them.
function(orv_library name)
  cmake_parse_arguments(A "SHARED" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(A_SHARED)
    add_library(${name} SHARED ${A_SOURCES})
    # Without unique symbols, which the loader never lets go, a library that came with a
    # module it loaded is unmapped again when the module is. (Only GCC makes them.)
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
    orv_install_library(${name})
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

# The build states what it builds: a listed folder or build file that is missing stops the
# configuration with its name, instead of leaving its targets out without a word. (CMake
# itself stops on a missing listed source.)
function(orv_require_file path)
  if(NOT EXISTS ${path} OR IS_DIRECTORY ${path})
    message(FATAL_ERROR "Missing build file: ${path}")
  endif()
endfunction()

# orv_add_subdirectory(DIR): add_subdirectory of a folder that must have its CMakeLists.txt.
macro(orv_add_subdirectory dir)
  get_filename_component(_orv_dir ${dir} ABSOLUTE)
  orv_require_file(${_orv_dir}/CMakeLists.txt)
  add_subdirectory(${dir})
endmacro()

# orv_include(FILE): include() of a build file that must be there.
macro(orv_include file)
  orv_require_file(${file})
  include(${file})
endmacro()
