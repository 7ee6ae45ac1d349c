# The replenishment batch and its module DHQB01S.so. Each piece is built once the
# libraries it stands on exist, so the tree configures at every stage.
# The two SQL templates stand alone: the demo's set-based bound uses them too.
if(TARGET orv_text)
  orv_library(orv_dhqb01_templates SOURCES DHQB01F.cpp DEPS orv_text orv_core)
endif()
if(TARGET orv_batch AND TARGET orv_formula AND TARGET orv_sqltext)
  orv_library(orv_dhqb01 SOURCES DHQB01.cpp
    DEPS orv_batch orv_formula orv_sqltext orv_dhqb01_templates orv_text orv_variant orv_core)
endif()

# The company generator of the demo installation and the benchmark.
if(TARGET orv_db AND TARGET orv_os AND TARGET orv_profile AND TARGET orv_sqltext)
  set(_orv_counter_schema ${CMAKE_SOURCE_DIR}/src/services/counter/CounterSchema.sql)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_orv_counter_schema})
  file(READ ${_orv_counter_schema} ORV_COUNTER_SCHEMA_SQL)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/CounterSchemaText.cpp.in
    ${CMAKE_CURRENT_BINARY_DIR}/CounterSchemaText.cpp @ONLY)
  orv_library(orv_dhqb01_demo SOURCES DemoCompany.cpp DemoInstallation.cpp
    ${CMAKE_CURRENT_BINARY_DIR}/CounterSchemaText.cpp
    DEPS orv_db orv_os orv_profile orv_sqltext orv_dhqb01_templates orv_text orv_variant orv_core)
endif()

# The module: the batch with its own copy of the framework and the controller code.
if(TARGET orv_dhqb01 AND EXISTS ${CMAKE_SOURCE_DIR}/src/module/BatchModule.cmake)
  include(${CMAKE_SOURCE_DIR}/src/module/BatchModule.cmake)
  orv_batch_module(DHQB01S SOURCES DHQB01S.cpp DEPS orv_dhqb01)
endif()
