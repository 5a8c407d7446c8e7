# Where an installation puts Klaxora (the Debian package installs with the prefix /usr):
#
#   <prefix>/lib/klaxora/<program>/   each program in a folder of its own, with what it reads
#                                     from its program folder beside it
#   <prefix>/bin/<program>            a link to it
#   <sysconfdir>/klaxora/             the configuration an administrator edits, linked from
#                                     the program folders (/etc with the prefix /usr)
#
# Each area installs its own files from its own CMakeLists with these functions and a
# COMPONENT; the packaging collects whatever was installed.
include(GNUInstallDirs)

set(KLAXORA_PROGRAM_DIR lib/klaxora)
set(KLAXORA_CONFIG_DIR ${CMAKE_INSTALL_FULL_SYSCONFDIR}/klaxora)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(klaxora_default_unit_dir /lib/systemd/system)
else()
    set(klaxora_default_unit_dir ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
endif()
set(KLAXORA_SYSTEMD_UNIT_DIR ${klaxora_default_unit_dir} CACHE PATH "Where the systemd unit is installed")

# The configuration files under KLAXORA_CONFIG_DIR and elsewhere in /etc; the package marks
# them as conffiles, so an upgrade never overwrites an administrator's change.
set_property(GLOBAL PROPERTY KLAXORA_CONFFILES "")

# klaxora_install_link(<link> <target> COMPONENT <component>): a symbolic link at <link>
# (relative to the prefix, or absolute) that points at <target> as written.
function(klaxora_install_link link target)
    cmake_parse_arguments(L "" "COMPONENT" "" ${ARGN})
    string(MAKE_C_IDENTIFIER "${link}" name)
    set(staged ${CMAKE_BINARY_DIR}/install-links/${name})
    get_filename_component(link_name ${link} NAME)
    get_filename_component(link_folder ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${staged})
    file(CREATE_LINK ${target} ${staged}/${link_name} SYMBOLIC)
    # install(FILES) installs a symbolic link as a link.
    install(FILES ${staged}/${link_name} DESTINATION ${link_folder} COMPONENT ${L_COMPONENT})
endfunction()

# klaxora_install_program(<target> COMPONENT <component>): the program in
# lib/klaxora/<target>/ and its link in bin/.
function(klaxora_install_program target)
    cmake_parse_arguments(P "" "COMPONENT" "" ${ARGN})
    install(TARGETS ${target} RUNTIME DESTINATION ${KLAXORA_PROGRAM_DIR}/${target}
            COMPONENT ${P_COMPONENT})
    klaxora_install_link(${CMAKE_INSTALL_BINDIR}/${target}
                         ../${KLAXORA_PROGRAM_DIR}/${target}/${target} COMPONENT ${P_COMPONENT})
endfunction()

# klaxora_install_config(<file> PROGRAM <program> COMPONENT <component>): a configuration
# file the program reads from its program folder. The real file lies in KLAXORA_CONFIG_DIR,
# where an administrator looks for it, and the program folder holds a link to it (the INI
# writer replaces the file the link points at, never the link).
function(klaxora_install_config file)
    cmake_parse_arguments(C "" "PROGRAM;COMPONENT" "" ${ARGN})
    get_filename_component(name ${file} NAME)
    install(FILES ${file} DESTINATION ${KLAXORA_CONFIG_DIR} COMPONENT ${C_COMPONENT})
    # Relative, so the link holds in any root the files are unpacked into (a chroot,
    # "dpkg --root", DESTDIR).
    file(RELATIVE_PATH target ${CMAKE_INSTALL_PREFIX}/${KLAXORA_PROGRAM_DIR}/${C_PROGRAM}
         ${KLAXORA_CONFIG_DIR}/${name})
    klaxora_install_link(${KLAXORA_PROGRAM_DIR}/${C_PROGRAM}/${name} ${target}
                         COMPONENT ${C_COMPONENT})
    set_property(GLOBAL APPEND PROPERTY KLAXORA_CONFFILES ${KLAXORA_CONFIG_DIR}/${name})
endfunction()

# klaxora_install_machine_file(<file> DESTINATION <absolute folder> COMPONENT <component>):
# a configuration file of the machine that a program reads by its fixed path.
function(klaxora_install_machine_file file)
    cmake_parse_arguments(M "" "DESTINATION;COMPONENT" "" ${ARGN})
    get_filename_component(name ${file} NAME)
    install(FILES ${file} DESTINATION ${M_DESTINATION} COMPONENT ${M_COMPONENT})
    set_property(GLOBAL APPEND PROPERTY KLAXORA_CONFFILES ${M_DESTINATION}/${name})
endfunction()
