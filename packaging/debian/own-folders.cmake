# Run by CPack once the package is written: takes out of its data the folders that the base system makes and
# no package owns (/opt, /etc/opt). Listed there, they would count as this package's own, and dpkg would
# remove them, empty, with the package.
foreach(deb ${CPACK_PACKAGE_FILES})
    set(work ${deb}.partes)
    file(REMOVE_RECURSE ${work})
    file(MAKE_DIRECTORY ${work})
    execute_process(COMMAND ar x ${deb} WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
    file(GLOB control RELATIVE ${work} ${work}/control.tar*)
    file(GLOB data RELATIVE ${work} ${work}/data.tar.gz)
    if(NOT control OR NOT data)
        message(FATAL_ERROR "${deb}: no control.tar or data.tar.gz inside")
    endif()
    find_program(PYTHON3 python3 REQUIRED)
    file(RENAME ${work}/data.tar.gz ${work}/data-all.tar.gz)
    execute_process(COMMAND ${PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/own-folders.py data-all.tar.gz data.tar.gz ./opt ./etc/opt
                    WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE ${deb})
    execute_process(COMMAND ar rc ${deb} debian-binary ${control} data.tar.gz WORKING_DIRECTORY ${work}
                    COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE ${work})
endforeach()
