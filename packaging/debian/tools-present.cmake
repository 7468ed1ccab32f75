# Run by CPack before it writes the package. Without dpkg-shlibdeps CPack would still write a .deb, one whose
# Depends lack the libraries (Qt 6, the Firebird client): it installs and then fails to start. Refuse instead.
cmake_policy(SET CMP0109 NEW) # a program is what one may execute
foreach(tool dpkg-shlibdeps file)
    find_program(tool_path_${tool} ${tool})
    if(NOT tool_path_${tool})
        message(FATAL_ERROR "${tool} is not installed, and without it the package's dependencies cannot be "
                            "computed. Install it (sudo apt-get install dpkg-dev file) or build the package with "
                            "bash tools/package.sh, which does.")
    endif()
endforeach()
