# Cross-builds 64-bit Arm Linux executables with Debian's
# g++-aarch64-linux-gnu. Tests run them through qemu-aarch64 (qemu-user),
# with the cross sysroot for the shared libraries and without the host's
# LD_PRELOAD (libfaketime freezes qemu's own clock, which the guest reads).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(CASEGEN_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CASEGEN_QEMU_AARCH64} -L /usr/aarch64-linux-gnu -U LD_PRELOAD)
