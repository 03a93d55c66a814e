# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix thread model, so std::thread
# and std::mutex work). Programs are linked statically: they run under Wine, or on Windows,
# without the compiler's run-time DLLs beside them. CTest runs them through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KESTROLYN_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KESTROLYN_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESTROLYN_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KESTROLYN_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KESTROLYN_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test executables run under Wine, in a prefix that the test run creates (scripts/wine-run.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
