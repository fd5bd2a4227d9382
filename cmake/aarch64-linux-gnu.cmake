# Builds the tools for aarch64 Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu): cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Linked statically: the tools then run under user-mode emulation without a
# root of foreign libraries, and their package depends on no library.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# User-mode emulation runs the build's programs on this machine.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
