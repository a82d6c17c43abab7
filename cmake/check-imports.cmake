cmake_minimum_required(VERSION 3.25)

# Fails when a Windows program imports a DLL that not every Windows has: the
# programs are linked statically (libgcc, libstdc++, winpthread inside) and
# ship as one .exe each.
#
# Fails too when a program of WINDOW_PROGRAMS imports one of the DLLs that
# the window loads at their first use (through a delay-load import, which
# objdump does not list among the imports): its first frame needs none of them.
#
#   cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DPROGRAMS="a.exe;b.exe" \
#         -DWINDOW_PROGRAMS="a.exe" -P check-imports.cmake
set(system_dlls
    advapi32.dll comctl32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll
    oleaut32.dll shell32.dll shlwapi.dll user32.dll uxtheme.dll version.dll)

set(first_use_dlls comdlg32.dll ole32.dll shell32.dll)

set(failures "")
foreach(program IN LISTS PROGRAMS)
    execute_process(COMMAND ${OBJDUMP} -p ${program}
                    OUTPUT_VARIABLE headers RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        string(APPEND failures "\n  ${program}: objdump failed")
        continue()
    endif()
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${headers}")
    if(NOT imports)
        string(APPEND failures "\n  ${program}: no imports found")
    endif()
    foreach(import IN LISTS imports)
        string(REPLACE "DLL Name: " "" dll "${import}")
        string(STRIP "${dll}" dll)
        string(TOLOWER "${dll}" dll)
        if(NOT dll IN_LIST system_dlls)
            string(APPEND failures "\n  ${program} imports ${dll}")
        endif()
        if(program IN_LIST WINDOW_PROGRAMS AND dll IN_LIST first_use_dlls)
            string(APPEND failures "\n  ${program} loads ${dll} at start, not at its first use")
        endif()
    endforeach()
    message(STATUS "${program}: ${imports}")
endforeach()
if(failures)
    message(FATAL_ERROR "DLLs that are not part of every Windows:${failures}")
endif()
