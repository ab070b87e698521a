# The layers and the arrows between them. Each library (and each program)
# declares its layer with torvane_layer(); before any of them is compiled, the
# build reads every source and header of every layer and refuses an include of
# a header that belongs to a layer the including layer may not use: one above
# it, or one beside it. cmake/CheckLayers.cmake is the check itself.
#
# What each layer may include, besides itself: the layers named, and what
# they may include in turn; a header path allows that one header alone. The
# public headers (include/torvane) stand alone; the command line and the
# Python module see the library through them only.
set(TORVANE_LAYER_USES
  "platform:"
  "comm:platform"
  "files:platform"
  "core:platform"
  "sim:platform"
  "session:core"
  "tasks:session,files"
  "motion:session,files"
  "robot:tasks,motion"
  "public:"
  "api:public,robot"
  "cli:public,files/PrintableText.h,files/NearestWords.h"
  "python:public,files/PrintableText.h,files/NearestWords.h"
  "ui:comm,session,tasks,files"
  "window-program:ui"
  "sim-program:sim,robot")

# The layers that may link Qt: the serial component and the window. Every
# other layer must stay usable without it.
set(TORVANE_QT_LAYERS comm ui window-program)

# Fails the configure step when anything the target links, directly or
# through another library, is Qt.
function(torvane_require_no_qt target)
  set(pending ${target})
  set(seen "")
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    if(current MATCHES "^Qt[0-9]*::" OR current MATCHES "^Qt[0-9]*(Core|Gui|Widgets)")
      message(FATAL_ERROR "${target} must not link Qt, but links ${current}")
    endif()
    if(TARGET ${current})
      get_target_property(direct ${current} LINK_LIBRARIES)
      get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
      foreach(dependency IN LISTS direct interface)
        if(dependency AND NOT dependency MATCHES "NOTFOUND$")
          string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dependency "${dependency}")
          list(APPEND pending ${dependency})
        endif()
      endforeach()
    endif()
  endwhile()
endfunction()

# torvane_layer(TARGET LAYER [DIRS dir...]): TARGET's sources and headers
# are those of LAYER. They live in the target's own folder, or in DIRS.
function(torvane_layer target layer)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "DIRS")
  if(NOT TARGET ${target})
    message(FATAL_ERROR "torvane_layer: no target ${target}")
  endif()
  set(known OFF)
  foreach(entry IN LISTS TORVANE_LAYER_USES)
    string(REGEX REPLACE ":.*" "" name "${entry}")
    if(name STREQUAL layer)
      set(known ON)
    endif()
  endforeach()
  if(NOT known)
    message(FATAL_ERROR "torvane_layer: ${target} names the unknown layer ${layer}")
  endif()
  set(dirs ${arg_DIRS})
  if(NOT dirs)
    get_target_property(dirs ${target} SOURCE_DIR)
  endif()
  foreach(dir IN LISTS dirs)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${dir})
    set_property(GLOBAL APPEND PROPERTY TORVANE_LAYER_DIRS "${layer}=${relative}")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TORVANE_LAYER_TARGETS ${target})
  set_target_properties(${target} PROPERTIES TORVANE_LAYER ${layer})
endfunction()

# After every layer is declared: the check as a build step that each
# declared target waits for, run again whenever a file of a layer changes;
# and, now that every library's links are known, the no-Qt check.
function(torvane_check_layers)
  get_property(dirs GLOBAL PROPERTY TORVANE_LAYER_DIRS)
  get_property(targets GLOBAL PROPERTY TORVANE_LAYER_TARGETS)
  list(REMOVE_DUPLICATES dirs)
  set(arguments ${CMAKE_BINARY_DIR}/layers.cmake)
  string(REPLACE ";" "\" \"" quoted_dirs "${dirs}")
  string(REPLACE ";" "\" \"" quoted_uses "${TORVANE_LAYER_USES}")
  file(WRITE ${arguments} "set(LAYER_DIRS \"${quoted_dirs}\")\nset(LAYER_USES \"${quoted_uses}\")\n")
  set(sources "")
  foreach(entry IN LISTS dirs)
    string(REGEX REPLACE "^[^=]*=" "" dir "${entry}")
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.h ${PROJECT_SOURCE_DIR}/${dir}/*.hpp
         ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  set(stamp ${CMAKE_BINARY_DIR}/layers.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DARGUMENTS=${arguments} -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake
    DEPENDS ${sources} ${arguments} ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake
    COMMENT "Checking that no include runs up the layers"
    VERBATIM)
  add_custom_target(torvane_layers ALL DEPENDS ${stamp})
  foreach(target IN LISTS targets)
    add_dependencies(${target} torvane_layers)
    get_target_property(layer ${target} TORVANE_LAYER)
    if(NOT layer IN_LIST TORVANE_QT_LAYERS)
      torvane_require_no_qt(${target})
    endif()
  endforeach()
endfunction()
