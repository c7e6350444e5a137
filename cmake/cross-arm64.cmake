# 64-bit ARM, little-endian.
set(KALVERO_CROSS_PROCESSOR aarch64)
set(KALVERO_CROSS_TRIPLE aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/CrossLinux.cmake)
