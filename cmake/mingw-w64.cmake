# Shared part of the MinGW-w64 cross toolchains; the per-architecture files
# set KES_MINGW_TRIPLE and include this.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${KES_MINGW_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KES_MINGW_TRIPLE}-g++)
set(CMAKE_RC_COMPILER ${KES_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KES_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A user drops one file per effect into the host's folder: the language
# runtimes are linked in, so nothing but system DLLs is needed beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Shipped files carry no symbol tables.
set(CMAKE_SHARED_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_MODULE_LINKER_FLAGS_RELEASE_INIT "-s")
