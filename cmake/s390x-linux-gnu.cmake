# Builds the tools for s390x Linux with Debian's cross compiler
# (g++-s390x-linux-gnu): cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Linked statically: the tools then run under user-mode emulation without a
# root of foreign libraries, and their package depends on no library.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# User-mode emulation runs the build's programs on this machine.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x)
