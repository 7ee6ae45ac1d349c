# orv_batch_module(NAME SOURCES ... [DEPS ...] [OUTPUT_DIRECTORY dir] [CONDITIONS generator]
#                  [NO_INSTALL]):
# a batch module NAME.so (no "lib" prefix: hosts look for <BATCH>S.so) carrying its own copy
# of the framework. Only GetSvrController is exported, so two modules loaded into one host
# never share the framework's module-wide class variables. It is installed into the
# installation's library folder unless NO_INSTALL says it is the tests' own.
#
# CONDITIONS names a program of the build that writes the batch's description of its
# conditions (moduleapi/BatchConditions.h) into the file given as its argument; the build
# runs it and puts NAME.conditions beside the module, and installs it with the module. The
# target property ORV_CONDITIONS_FILE holds the file's path.
#
# Include it from any CMakeLists.txt (the folder order does not matter):
#   include(${CMAKE_SOURCE_DIR}/src/module/BatchModule.cmake)
#   orv_batch_module(DHQB01S SOURCES DHQB01S.cpp DEPS orv_dhqb01)
include_guard(GLOBAL)

function(orv_batch_module name)
  cmake_parse_arguments(A "NO_INSTALL" "OUTPUT_DIRECTORY;CONDITIONS" "SOURCES;DEPS" ${ARGN})
  set(ORV_BATCH_MODULE_MAP ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/BatchModule.map)
  add_library(${name} SHARED ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  # A module opens its databases with its own copy of the engine, and so brings the drivers.
  target_link_libraries(${name} PRIVATE ${A_DEPS} "$<LINK_LIBRARY:WHOLE_ARCHIVE,orv_module>" orv_db)
  target_link_options(${name} PRIVATE "LINKER:--version-script=${ORV_BATCH_MODULE_MAP}")
  set_target_properties(${name} PROPERTIES PREFIX "" LINK_DEPENDS ${ORV_BATCH_MODULE_MAP})
  set(out ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
  if(A_OUTPUT_DIRECTORY)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${A_OUTPUT_DIRECTORY})
    set(out ${A_OUTPUT_DIRECTORY})
  endif()
  if(A_CONDITIONS)
    set(file ${out}/${name}.conditions)
    # The sanitizers' leak report at the generator's exit is no concern of the build's.
    add_custom_command(OUTPUT ${file}
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:${A_CONDITIONS}> ${file}
      DEPENDS ${A_CONDITIONS}
      COMMENT "Describing the conditions of ${name}"
      VERBATIM)
    add_custom_target(${name}_conditions ALL DEPENDS ${file})
    add_dependencies(${name} ${name}_conditions)
    set_target_properties(${name} PROPERTIES ORV_CONDITIONS_FILE ${file})
    if(NOT A_NO_INSTALL)
      install(FILES ${file} DESTINATION ${ORV_INSTALL_LIBDIR})
    endif()
  endif()
  if(NOT A_NO_INSTALL)
    orv_install_library(${name})
  endif()
endfunction()
