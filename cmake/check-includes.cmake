cmake_minimum_required(VERSION 3.25)

# Fails when a file of the program includes a folder that its own folder may
# not. Every library exports the repository's root, so the compiler would
# take any include; the arrows run one way only:
#
#   ui/qt, ui/win32  ->  ui, cli
#   ui               ->  config, client
#   cli              ->  config, client
#   client           ->  config
#
# and a folder may always include itself. The windows draw, ui decides
# without any GUI library, cli answers the command line without any window
# (never through ui: what both need, such as the checks before a save, lies
# in config), and the core knows nothing of either.
#
#   cmake -DSOURCE_DIR=<the repository> -P check-includes.cmake
set(allowed_config config)
set(allowed_client client config)
set(allowed_ui ui config client)
set(allowed_cli cli config client)
set(allowed_ui/qt ui/qt ui cli config client)
set(allowed_ui/win32 ui/win32 ui cli config client)

# The folder that a path inside the repository belongs to.
function(owner_of path out)
    if(path MATCHES "^ui/(qt|win32)/")
        set(${out} "ui/${CMAKE_MATCH_1}" PARENT_SCOPE)
    elseif(path MATCHES "^([a-z]+)/")
        set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    else()
        set(${out} "" PARENT_SCOPE)
    endif()
endfunction()

set(failures "")
foreach(folder config client cli ui ui/qt ui/win32)
    file(GLOB files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
    foreach(file IN LISTS files)
        file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" included "${line}")
            owner_of("${included}" target)
            # A name without a folder is one beside the file.
            if(target STREQUAL "")
                continue()
            endif()
            if(NOT target IN_LIST allowed_${folder})
                string(APPEND failures "\n  ${file} includes ${included}")
            endif()
        endforeach()
        # ui decides and cli answers without any GUI library.
        if(folder MATCHES "^(ui|cli|config|client)$")
            file(STRINGS ${SOURCE_DIR}/${file} toolkits REGEX "^[ \t]*#[ \t]*include[ \t]+<Q")
            foreach(line IN LISTS toolkits)
                string(APPEND failures "\n  ${file}: ${line}")
            endforeach()
        endif()
    endforeach()
endforeach()
if(failures)
    message(FATAL_ERROR "Includes against the layout's arrows:${failures}")
endif()
