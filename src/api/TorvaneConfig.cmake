# find_package(Torvane 1.6 REQUIRED) gives the target Torvane::torvane. The
# static library's robot files are read with yaml-cpp, which it links.
include(CMakeFindDependencyMacro)
find_dependency(yaml-cpp)
include(${CMAKE_CURRENT_LIST_DIR}/TorvaneTargets.cmake)
