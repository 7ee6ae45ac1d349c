# The replenishment batch and its module DHQB01S.so.
# The two SQL templates stand alone: the demo's set-based bound uses them too.
orv_library(orv_dhqb01_templates
  SOURCES
    DHQB01F.cpp
  DEPS orv_text orv_core)
# The conditions stand alone too: the program that describes them for hosts needs no batch.
orv_library(orv_dhqb01_conditions
  SOURCES
    DHQB01Conditions.cpp
  DEPS orv_moduleapi)
orv_library(orv_dhqb01
  SOURCES
    DHQB01.cpp
    ItemSuggestion.cpp
    SuggestionWorkers.cpp
    SuggestionWriters.cpp
    SuggestionLookups.cpp
    SuggestionExplanation.cpp
    LastRun.cpp
  DEPS orv_batch orv_formula orv_sqltext orv_dhqb01_templates orv_dhqb01_conditions orv_text orv_variant orv_core)

add_executable(describe_dhqb01_conditions DescribeConditions.cpp)
target_link_libraries(describe_dhqb01_conditions PRIVATE orv_dhqb01_conditions orv_os)
set_target_properties(describe_dhqb01_conditions PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

# The module: the batch with its own copy of the framework and the controller code, and
# the description of its conditions beside it.
orv_include(${CMAKE_SOURCE_DIR}/src/module/BatchModule.cmake)
orv_batch_module(DHQB01S
  SOURCES
    DHQB01S.cpp
  DEPS orv_dhqb01
  CONDITIONS describe_dhqb01_conditions)
