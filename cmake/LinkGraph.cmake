# orv_write_link_graph(FILE): every target of the tree with its type, its folder, its
# sources and the libraries it links as the target states them (LINK_LIBRARIES and
# INTERFACE_LINK_LIBRARIES, generator expressions left as written), one line each:
#   target <name> <type>
#   folder <absolute folder of its CMakeLists.txt>
#   source <absolute path>
#   link <item>
# The layout test (tests/layout) holds the links of the targets under src/ against the
# stated arrows. Called once, after every folder was added.
function(orv_write_link_graph file)
  set(text "")
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      string(APPEND text "target ${target} ${type}\nfolder ${dir}\n")
      get_target_property(sources ${target} SOURCES)
      if(sources)
        foreach(source IN LISTS sources)
          get_filename_component(source ${source} ABSOLUTE BASE_DIR ${dir})
          string(APPEND text "source ${source}\n")
        endforeach()
      endif()
      foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(links ${target} ${property})
        if(links)
          foreach(link IN LISTS links)
            string(APPEND text "link ${link}\n")
          endforeach()
        endif()
      endforeach()
    endforeach()
  endwhile()
  file(WRITE ${file} "${text}")
endfunction()
