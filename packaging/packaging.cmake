# What `make install` and `make deb` put where: the programs, their data,
# manual pages, shell completions, desktop entry, icon and metainfo, and the
# Debian packages made of them. Install components, one package each: cli is
# the package vormel (no Qt), gui the package vormel-gui; cli_debian and
# gui_debian hold what only a package carries.
include(CPackComponent)

# The desktop entry's, icon's and metainfo's name (AppStream asks for a
# reverse domain name).
set(VORMEL_APP_ID org.vormel.Vormel)
set(VORMEL_PACKAGE_MAINTAINER "Vormel maintainers <maintainers@vormel.example>"
    CACHE STRING "Maintainer of the Debian packages")
set(VORMEL_PACKAGING_SOURCE ${CMAKE_SOURCE_DIR}/packaging)
set(VORMEL_PACKAGING_BUILD ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${VORMEL_PACKAGING_BUILD})

# Pages, metainfo and changelog carry the commit's date, not the build's.
if(VORMEL_SOURCE_DATE_EPOCH AND NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} ${VORMEL_SOURCE_DATE_EPOCH})
endif()
string(TIMESTAMP VORMEL_MANUAL_DATE "%B %Y" UTC)
string(TIMESTAMP VORMEL_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP VORMEL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(VORMEL_FULL_DATADIR ${CMAKE_INSTALL_FULL_DATADIR}/vormel)
set(VORMEL_FULL_DOCDIR ${CMAKE_INSTALL_FULL_DOCDIR})
set(VORMEL_PACKAGING_OUTPUTS)

# The command line: program, sample voice list, demo song, documentation.
install(TARGETS vormel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
install(FILES ${CMAKE_SOURCE_DIR}/data/sample.vif ${CMAKE_SOURCE_DIR}/examples/demo.mid
        DESTINATION ${CMAKE_INSTALL_DATADIR}/vormel COMPONENT cli)
# Every page of docs/ (the JSON Lines schema, the rules page), so that a new
# page needs no edit here.
file(GLOB VORMEL_DOC_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${VORMEL_DOC_PAGES} ${VORMEL_PACKAGING_SOURCE}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT cli)

# vormel(1) is made from the built program's --help, so that it lists the
# options the program has.
find_program(VORMEL_HELP2MAN help2man)
configure_file(${VORMEL_PACKAGING_SOURCE}/vormel.h2m.in ${VORMEL_PACKAGING_BUILD}/vormel.h2m @ONLY)
if(VORMEL_HELP2MAN)
    add_custom_command(
        OUTPUT ${VORMEL_PACKAGING_BUILD}/vormel.1 ${VORMEL_PACKAGING_BUILD}/vormel.1.gz
        COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${VORMEL_HELP2MAN} -DPROGRAM=$<TARGET_FILE:vormel>
                -DINCLUDE=${VORMEL_PACKAGING_BUILD}/vormel.h2m -DVERSION=${PROJECT_VERSION}
                -DOUTPUT=${VORMEL_PACKAGING_BUILD}/vormel.1
                -DSOURCE_DATE_EPOCH=${VORMEL_SOURCE_DATE_EPOCH}
                -P ${VORMEL_PACKAGING_SOURCE}/manual_page.cmake
        DEPENDS vormel ${VORMEL_PACKAGING_BUILD}/vormel.h2m
                ${VORMEL_PACKAGING_SOURCE}/manual_page.cmake
        COMMENT "Writing the manual page vormel(1) with help2man"
        VERBATIM)
    list(APPEND VORMEL_PACKAGING_OUTPUTS ${VORMEL_PACKAGING_BUILD}/vormel.1.gz)
    install(FILES ${VORMEL_PACKAGING_BUILD}/vormel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT cli)
else()
    message(WARNING "help2man not found: vormel(1) is neither made nor installed "
                    "(scripts/setup.sh installs the package help2man)")
endif()

# The completions' tables are made from --help and the command line's own
# word tables by make_completions.
add_executable(make_completions tools/make_completions.cpp)
target_link_libraries(make_completions PRIVATE vormel_cli_lib)
add_custom_command(
    OUTPUT ${VORMEL_PACKAGING_BUILD}/vormel.bash ${VORMEL_PACKAGING_BUILD}/_vormel
    COMMAND make_completions ${VORMEL_PACKAGING_SOURCE}/vormel.bash.in
            ${VORMEL_PACKAGING_BUILD}/vormel.bash ${VORMEL_PACKAGING_SOURCE}/_vormel.zsh.in
            ${VORMEL_PACKAGING_BUILD}/_vormel
    DEPENDS make_completions ${VORMEL_PACKAGING_SOURCE}/vormel.bash.in
            ${VORMEL_PACKAGING_SOURCE}/_vormel.zsh.in
    COMMENT "Writing the bash and zsh completions from vormel --help"
    VERBATIM)
list(APPEND VORMEL_PACKAGING_OUTPUTS ${VORMEL_PACKAGING_BUILD}/vormel.bash
     ${VORMEL_PACKAGING_BUILD}/_vormel)
install(FILES ${VORMEL_PACKAGING_BUILD}/vormel.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME vormel
        COMPONENT cli)
install(FILES ${VORMEL_PACKAGING_BUILD}/_vormel
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT cli)

# A package's changelog (changelog.gz: upstream and package are one, a
# native package); the copyright file comes with every install.
configure_file(${VORMEL_PACKAGING_SOURCE}/changelog.Debian.in
               ${VORMEL_PACKAGING_BUILD}/changelog.Debian @ONLY)
add_custom_command(
    OUTPUT ${VORMEL_PACKAGING_BUILD}/changelog.Debian.gz
    COMMAND gzip -9nkf ${VORMEL_PACKAGING_BUILD}/changelog.Debian
    DEPENDS ${VORMEL_PACKAGING_BUILD}/changelog.Debian
    VERBATIM)
list(APPEND VORMEL_PACKAGING_OUTPUTS ${VORMEL_PACKAGING_BUILD}/changelog.Debian.gz)
install(FILES ${VORMEL_PACKAGING_BUILD}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vormel RENAME changelog.gz
        COMPONENT cli_debian EXCLUDE_FROM_ALL)

if(VORMEL_BUILD_APP)
    install(TARGETS vormel-gui RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT gui)
    configure_file(${VORMEL_PACKAGING_SOURCE}/vormel-gui.1.in ${VORMEL_PACKAGING_BUILD}/vormel-gui.1
                   @ONLY)
    add_custom_command(
        OUTPUT ${VORMEL_PACKAGING_BUILD}/vormel-gui.1.gz
        COMMAND gzip -9nkf ${VORMEL_PACKAGING_BUILD}/vormel-gui.1
        DEPENDS ${VORMEL_PACKAGING_BUILD}/vormel-gui.1
        VERBATIM)
    list(APPEND VORMEL_PACKAGING_OUTPUTS ${VORMEL_PACKAGING_BUILD}/vormel-gui.1.gz)
    install(FILES ${VORMEL_PACKAGING_BUILD}/vormel-gui.1.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT gui)
    configure_file(${VORMEL_PACKAGING_SOURCE}/vormel-gui.desktop.in
                   ${VORMEL_PACKAGING_BUILD}/${VORMEL_APP_ID}.desktop @ONLY)
    install(FILES ${VORMEL_PACKAGING_BUILD}/${VORMEL_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT gui)
    install(FILES ${VORMEL_PACKAGING_SOURCE}/vormel.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
            RENAME ${VORMEL_APP_ID}.svg COMPONENT gui)
    configure_file(${VORMEL_PACKAGING_SOURCE}/vormel.metainfo.xml.in
                   ${VORMEL_PACKAGING_BUILD}/${VORMEL_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${VORMEL_PACKAGING_BUILD}/${VORMEL_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT gui)
    install(FILES ${VORMEL_PACKAGING_BUILD}/changelog.Debian.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vormel-gui RENAME changelog.gz
            COMPONENT gui_debian EXCLUDE_FROM_ALL)
    install(FILES ${VORMEL_PACKAGING_SOURCE}/copyright
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vormel-gui COMPONENT gui_debian
            EXCLUDE_FROM_ALL)
endif()

add_custom_target(vormel_packaging_files ALL DEPENDS ${VORMEL_PACKAGING_OUTPUTS})

# The Debian packages: `make deb`, or cpack -G DEB in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vormel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VORMEL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VORMEL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SOURCE vormel)
# Depends from the shared libraries the programs link, by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
cpack_add_component_group(cli)
cpack_add_component(cli GROUP cli)
cpack_add_component(cli_debian GROUP cli)
set(CPACK_DEBIAN_CLI_PACKAGE_NAME vormel)
set(CPACK_DEBIAN_CLI_DESCRIPTION
    "checker of Standard MIDI Files for the RQ sound set
vormel checks Standard MIDI Files written for the RQ extended-MIDI sound
set. It walks every event of a song in time order and reports each rule
violation as an error, a warning or a note, on the terminal or as JSON
Lines, and can write a listing of the events, an error report, an
information file about the song and a repaired copy of it.
.
It checks whole folders of songs at once and sets its exit status by the
findings, for catalogues and continuous integration. The desktop program
is in the package vormel-gui.")
set(CPACK_COMPONENTS_ALL cli cli_debian)
if(VORMEL_BUILD_APP)
    cpack_add_component_group(gui)
    cpack_add_component(gui GROUP gui)
    cpack_add_component(gui_debian GROUP gui)
    set(CPACK_DEBIAN_GUI_PACKAGE_NAME vormel-gui)
    # Qt loads its platform plugins itself: no library links them.
    set(CPACK_DEBIAN_GUI_PACKAGE_DEPENDS qt6-qpa-plugins)
    # The sample voice list and the demo song come with the command line.
    set(CPACK_DEBIAN_GUI_PACKAGE_RECOMMENDS vormel)
    set(CPACK_DEBIAN_GUI_DESCRIPTION
        "checker of Standard MIDI Files for the RQ sound set (desktop)
vormel-gui is the desktop program of vormel: the same checks of Standard
MIDI Files written for the RQ extended-MIDI sound set, with the report
lines in a window, the settings in dialogs and a progress window that
stops a long check. A file manager offers it for MIDI files.")
    list(APPEND CPACK_COMPONENTS_ALL gui gui_debian)
endif()
include(CPack)
