# Where an installation puts what it installs, in the usual layout under its prefix:
#   bin/                 the programs (batchsvr, controls-gallery)
#   lib/orvane/          the shared platform libraries, the batch modules and the companion
#                        libraries (language, glyph, counter service and its stand-ins)
#   share/orvane/        read-only data: schema/ (the databases' tables), examples/
#                        (configuration, scheduled runs, a small company's CSV files)
#   share/man/, share/bash-completion/completions/, share/doc/orvane-batch/
#                        the documentation of the programs, the README
# Two install components, one Debian package each: "batch", everything a headless server
# needs, and "gui", the window system (the Qt backend, which batchsvr loads when it is
# there, and the controls gallery), so that the server's package needs no window libraries.
# The run paths are relative to the installed files ($ORIGIN), so that a tree installed with
# `cmake --install build --prefix P` and then moved keeps finding its own libraries, and
# never those of the build tree.
include(GNUInstallDirs)
set(ORV_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
set(ORV_INSTALL_LIBDIR lib/orvane)
set(ORV_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/orvane)
set(ORV_INSTALL_MANDIR ${CMAKE_INSTALL_MANDIR})
set(ORV_INSTALL_BASHCOMPLETIONDIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME batch)
set(ORV_GUI_TARGETS orv_ui_qt controls-gallery)

# Programs find lib/orvane from bin/ (os::ProgramLibraryFolder knows the same way).
file(RELATIVE_PATH _orv_bin_to_lib /orv/${ORV_INSTALL_BINDIR} /orv/${ORV_INSTALL_LIBDIR})
set(ORV_PROGRAM_RPATH "$ORIGIN/${_orv_bin_to_lib}")

# orv_install_program(TARGET): a program of bin/.
function(orv_install_program target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${ORV_PROGRAM_RPATH}")
  orv_install_component(${target} _orv_component)
  install(TARGETS ${target} RUNTIME DESTINATION ${ORV_INSTALL_BINDIR} COMPONENT ${_orv_component})
endfunction()

# orv_install_library(TARGET): a shared library or module of lib/orvane/; it finds the
# libraries it needs beside itself.
function(orv_install_library target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  orv_install_component(${target} _orv_component)
  install(TARGETS ${target} LIBRARY DESTINATION ${ORV_INSTALL_LIBDIR} COMPONENT ${_orv_component})
endfunction()

# The component a target is installed with: gui for those of ORV_GUI_TARGETS, else batch.
function(orv_install_component target out)
  if(target IN_LIST ORV_GUI_TARGETS)
    set(${out} gui PARENT_SCOPE)
  else()
    set(${out} batch PARENT_SCOPE)
  endif()
endfunction()
