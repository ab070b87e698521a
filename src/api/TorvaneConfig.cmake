# find_package(Torvane 1.6 REQUIRED) gives the target Torvane::torvane.
include(${CMAKE_CURRENT_LIST_DIR}/TorvaneTargets.cmake)
