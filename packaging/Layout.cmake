# Where an installed Zelquimo lives: the program's own folder (its executables and, as links, the INI files
# they read beside themselves) under /opt, the INI files under /etc/opt, whatever the prefix; the menu
# entry, the icons and the links to the executables under the prefix (/usr in the Debian package).
include(GNUInstallDirs)
set(ZELQUIMO_INSTALL_DIR /opt/zelquimo CACHE PATH "The program's own folder")
set(ZELQUIMO_CONFIG_DIR /etc/opt/zelquimo CACHE PATH "Where the installed INI files live")

# A symbolic link NAME to TARGET_PATH, installed into DESTINATION.
function(zelquimo_install_link target_path destination name)
    set(folder ${CMAKE_BINARY_DIR}/packaging/links/${name})
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${target_path} ${folder}/${name} SYMBOLIC)
    install(FILES ${folder}/${name} DESTINATION ${destination})
endfunction()

# Installs an executable target into the program's folder, with a link COMMAND to it in the bin folder.
# The file keeps the target's name.
function(zelquimo_install_program target command)
    install(TARGETS ${target} RUNTIME DESTINATION ${ZELQUIMO_INSTALL_DIR})
    zelquimo_install_link(${ZELQUIMO_INSTALL_DIR}/${target} ${CMAKE_INSTALL_BINDIR} ${command})
endfunction()
