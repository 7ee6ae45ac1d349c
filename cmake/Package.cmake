# The examples an installation carries (share/orvane/examples/) and the Debian package.
#
# The examples name the installed programs and libraries by their paths, so the ".in" ones
# are written at install time, for the prefix the tree is installed to (also the package's
# /usr); the others are copied as they are.
set(ORV_EXAMPLES_SOURCE ${CMAKE_SOURCE_DIR}/packaging/examples)
set(ORV_EXAMPLES_TEMPLATES
  embedded/registry.ini.in
  embedded/OrvaneS.ini.in
  postgresql/registry.ini.in
  postgresql/OrvaneS.ini.in
  systemd/orvane-dhqb01.service.in
  systemd/orvane-batch.service.in)
set(ORV_EXAMPLES_FILES
  postgresql/odbc.ini
  systemd/orvane-dhqb01.timer
  logrotate/orvane)
# A small company's data, one CSV file per table, as "batchsvr load" reads them.
foreach(table ADMMF BOMMH CMSMC CNTCL CNTPR CNTSY CNTUC COPTG COPTH COPTI COPTJ DHQMD DHQMI DHQTC DHQTN DHQTO
              INVLA INVLC INVMB PURMA PURTD)
  list(APPEND ORV_EXAMPLES_FILES company/${table}.csv)
endforeach()
foreach(file IN LISTS ORV_EXAMPLES_TEMPLATES ORV_EXAMPLES_FILES)
  orv_require_file(${ORV_EXAMPLES_SOURCE}/${file})
endforeach()
foreach(file IN LISTS ORV_EXAMPLES_FILES)
  get_filename_component(_orv_dir ${file} DIRECTORY)
  install(FILES ${ORV_EXAMPLES_SOURCE}/${file} DESTINATION ${ORV_INSTALL_DATADIR}/examples/${_orv_dir})
endforeach()
install(CODE "
  set(_orv_templates \"${ORV_EXAMPLES_TEMPLATES}\")
  foreach(_orv_template IN LISTS _orv_templates)
    # The prefix the installed files will be found under; DESTDIR only stages them.
    set(ORV_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${ORV_INSTALL_BINDIR}\")
    set(ORV_LIBDIR \"\${CMAKE_INSTALL_PREFIX}/${ORV_INSTALL_LIBDIR}\")
    string(REGEX REPLACE \"[.]in$\" \"\" _orv_file \"\${_orv_template}\")
    set(_orv_target \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ORV_INSTALL_DATADIR}/examples/\${_orv_file}\")
    message(STATUS \"Installing: \${_orv_target}\")
    file(READ \"${ORV_EXAMPLES_SOURCE}/\${_orv_template}\" _orv_text)
    string(CONFIGURE \"\${_orv_text}\" _orv_text @ONLY)
    file(WRITE \"\${_orv_target}\" \"\${_orv_text}\")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${_orv_target}\")
  endforeach()
")

# The README, the pages of docs/ it links to and the picture it shows, beside the package's
# other documentation.
foreach(file README.md docs/report-demo.png docs/dhqb01.md docs/batch-framework.md docs/report.md docs/profiles.md
             docs/database-engine.md docs/services.md docs/ui-layer.md docs/platform.md docs/tests.md
             docs/benchmarks.md docs/conventions.md docs/batch-server.md)
  orv_require_file(${CMAKE_SOURCE_DIR}/${file})
  get_filename_component(_orv_dir ${file} DIRECTORY)
  install(FILES ${CMAKE_SOURCE_DIR}/${file} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvane-batch/${_orv_dir})
endforeach()

# ./build.sh package: cpack -G DEB in a build of its own, one package per install component
# (cmake/Install.cmake): orvane-batch for a server, orvane-batch-gui for the windows. The
# dependencies are what the installed programs and libraries link (dpkg-shlibdeps reads
# them); the libraries of lib/orvane/ are the packages' own, and the window package finds
# those of the server's package in its staging folder beside its own.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL batch gui)
set(CPACK_PACKAGE_NAME orvane-batch)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Orvane maintainers <maintainers@orvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Batch server of the Orvane suite with the replenishment batch DHQB01")
set(CPACK_DEBIAN_BATCH_PACKAGE_NAME orvane-batch)
set(CPACK_COMPONENT_BATCH_DESCRIPTION
  "Batch server of the Orvane suite with the replenishment batch DHQB01\n\
batchsvr runs the suite's batch modules from the command line or a scheduler; the package\n\
holds the replenishment suggestion batch DHQB01, the counter service and the other companion\n\
libraries, the schema files of the databases (batchsvr init, load and check set a company\n\
up), a demo installation (batchsvr demo), and example configurations, systemd units and a\n\
small company's data under /usr/share/orvane/examples. It needs no window libraries: with\n\
orvane-batch-gui installed, runs show their progress in a window where there is a display.")
set(CPACK_DEBIAN_GUI_PACKAGE_NAME orvane-batch-gui)
set(CPACK_COMPONENT_GUI_DESCRIPTION
  "Windows of the Orvane batch server (Qt)\n\
The Qt backend of the batch server's user interface layer, which batchsvr loads when it is\n\
installed (the progress window of a run, message boxes), and controls-gallery, which shows\n\
the suite's input controls and the progress window.")
set(CPACK_DEBIAN_GUI_PACKAGE_DEPENDS "orvane-batch (= ${PROJECT_VERSION}-1)")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX ${CPACK_PACKAGING_INSTALL_PREFIX})
# The examples are written for the prefix they are installed under, not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps runs in the staging folder of the package it judges; the window package's
# libraries need the platform libraries that the server's package stages beside it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${CPACK_PACKAGING_INSTALL_PREFIX}/${ORV_INSTALL_LIBDIR}
  ../batch${CPACK_PACKAGING_INSTALL_PREFIX}/${ORV_INSTALL_LIBDIR})
# The ODBC drivers of the server databases; the windows.
set(CPACK_DEBIAN_BATCH_PACKAGE_SUGGESTS "odbc-postgresql, libsqliteodbc, orvane-batch-gui")
# Chinese characters in the windows.
set(CPACK_DEBIAN_GUI_PACKAGE_RECOMMENDS "fonts-wqy-zenhei")
include(CPack)
