# A static Linux build for another processor with Debian's cross compiler; its programs run
# under qemu-user, also where CMake runs them itself (test discovery). Included by the
# cross-ARCH.cmake toolchain files, which set KALVERO_CROSS_PROCESSOR and KALVERO_CROSS_TRIPLE.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${KALVERO_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${KALVERO_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KALVERO_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${KALVERO_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static programs need no libraries of that processor at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
find_program(KALVERO_CROSS_EMULATOR qemu-${KALVERO_CROSS_PROCESSOR}-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KALVERO_CROSS_EMULATOR})
