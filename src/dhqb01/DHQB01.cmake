# The replenishment batch and its module DHQB01S.so.
# The two SQL templates stand alone: the demo's set-based bound uses them too.
orv_library(orv_dhqb01_templates
  SOURCES
    DHQB01F.cpp
  DEPS orv_text orv_core)
orv_library(orv_dhqb01
  SOURCES
    DHQB01.cpp
  DEPS orv_batch orv_formula orv_sqltext orv_dhqb01_templates orv_text orv_variant orv_core)

# The module: the batch with its own copy of the framework and the controller code.
orv_include(${CMAKE_SOURCE_DIR}/src/module/BatchModule.cmake)
orv_batch_module(DHQB01S
  SOURCES
    DHQB01S.cpp
  DEPS orv_dhqb01)
