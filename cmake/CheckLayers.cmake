# cmake -DROOT=<source tree> -DARGUMENTS=<build>/layers.cmake [-DSTAMP=<file>] -P CheckLayers.cmake
#
# Refuses an include that runs up the layers (cmake/Layers.cmake says which
# layer may use which): every file under a layer's folder belongs to that
# layer (to the deepest folder, when folders nest); a header is known by its
# path below an include/ folder ("servo/session/ServoSession.h"). Names the
# file, the line and both layers of each refused include, then fails; on a
# clean tree, touches STAMP.
cmake_minimum_required(VERSION 3.25)
include(${ARGUMENTS})

# layer -> the layers and headers it may include, closed over the layers.
foreach(entry IN LISTS LAYER_USES)
  string(REGEX REPLACE ":.*" "" layer "${entry}")
  string(REGEX REPLACE "^[^:]*:" "" uses "${entry}")
  string(REPLACE "," ";" uses "${uses}")
  set(direct_${layer} ${uses})
  list(APPEND layers ${layer})
endforeach()
foreach(layer IN LISTS layers)
  set(pending ${direct_${layer}})
  set(allowed_${layer} "")
  while(pending)
    list(POP_FRONT pending use)
    if(use IN_LIST allowed_${layer})
      continue()
    endif()
    list(APPEND allowed_${layer} ${use})
    if(DEFINED direct_${use})
      list(APPEND pending ${direct_${use}})
    endif()
  endwhile()
endforeach()

# The folders, deepest first, so a file goes to the innermost layer.
set(folders "")
foreach(entry IN LISTS LAYER_DIRS)
  string(REGEX REPLACE "=.*" "" layer "${entry}")
  string(REGEX REPLACE "^[^=]*=" "" dir "${entry}")
  string(LENGTH "${dir}" length)
  math(EXPR key "10000 - ${length}")
  list(APPEND folders "${key}=${dir}=${layer}")
endforeach()
list(SORT folders COMPARE NATURAL)

set(files "")
foreach(entry IN LISTS folders)
  string(REGEX REPLACE "^[0-9]+=([^=]*)=.*" "\\1" dir "${entry}")
  string(REGEX REPLACE ".*=" "" layer "${entry}")
  file(GLOB_RECURSE found RELATIVE ${ROOT} ${ROOT}/${dir}/*.h ${ROOT}/${dir}/*.hpp ${ROOT}/${dir}/*.cpp)
  foreach(file IN LISTS found)
    if(NOT DEFINED layer_of_${file})
      set(layer_of_${file} ${layer})
      list(APPEND files ${file})
      if("/${file}" MATCHES "/include/(.+\\.h(pp)?)$")
        set(header_${CMAKE_MATCH_1} ${layer})
      endif()
    endif()
  endforeach()
endforeach()

set(refusals "")
foreach(file IN LISTS files)
  set(layer ${layer_of_${file}})
  file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" header "${line}")
    if(NOT DEFINED header_${header})
      continue()  # the layer's own private header, a generated one or the system's
    endif()
    set(theirs ${header_${header}})
    if(theirs STREQUAL layer OR theirs IN_LIST allowed_${layer} OR header IN_LIST allowed_${layer})
      continue()
    endif()
    file(READ ${ROOT}/${file} text)
    string(FIND "${text}" "${line}" at)
    string(SUBSTRING "${text}" 0 ${at} before)
    string(REGEX MATCHALL "\n" newlines "${before}")
    list(LENGTH newlines number)
    math(EXPR number "${number} + 1")
    list(APPEND refusals
         "${file}:${number}: the ${layer} layer includes \"${header}\" of the ${theirs} layer, which it may not use")
  endforeach()
endforeach()

if(refusals)
  # One line each, unwrapped, so an editor can jump to the file and line.
  foreach(refusal IN LISTS refusals)
    message(NOTICE "${refusal}")
  endforeach()
  list(LENGTH refusals count)
  message(FATAL_ERROR "${count} include(s) run up the layers or across them (cmake/Layers.cmake says which layer "
                      "may use which)")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
