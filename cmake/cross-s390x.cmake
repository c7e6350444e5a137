# 64-bit IBM Z, big-endian.
set(KALVERO_CROSS_PROCESSOR s390x)
set(KALVERO_CROSS_TRIPLE s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/CrossLinux.cmake)
