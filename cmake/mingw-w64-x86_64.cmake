# Cross-builds the Windows program with Debian's MinGW-w64. The -posix
# compilers are the ones whose C++ library has std::mutex and std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SYSCFG_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SYSCFG_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SYSCFG_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${SYSCFG_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${SYSCFG_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One .exe with libgcc, libstdc++ and winpthread inside: nothing to ship
# beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
