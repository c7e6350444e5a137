# The generated version header, shared by the command line and the window.
set(KALVERO_COPYRIGHT "2026 The Kalvero 2000 developers")
configure_file(${CMAKE_CURRENT_LIST_DIR}/ProgramVersion.h.in
               ${PROJECT_BINARY_DIR}/generated/ProgramVersion.h @ONLY)
add_library(kalvero_version INTERFACE)
target_include_directories(kalvero_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
