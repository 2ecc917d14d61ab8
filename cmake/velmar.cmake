# velmar_library(NAME DIRS dir... [DEPS target...])
# One static library from every .cpp file in the given folders. Folders are
# globbed so that adding a module is adding its .h/.cpp pair.
function(velmar_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// ${name} has no sources yet\n")
    set(sources ${stub})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# velmar_data_library(NAME SOURCES...): a library of generated data blocks.
# Every such library is linked into velmar_data, which the system modules use.
function(velmar_data_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_BINARY_DIR})
  set_property(GLOBAL APPEND PROPERTY VELMAR_DATA_LIBS ${name})
endfunction()

# velmar_tool(NAME SOURCES src... [LIBS lib...] [INCLUDES dir...]): a
# build-time converter run on the build machine. A cross build (the web
# edition) takes the converter already built in the native build folder
# VELMAR_HOST_TOOLS instead, so that it runs natively there too.
function(velmar_tool name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  if(VELMAR_HOST_TOOLS)
    file(RELATIVE_PATH rel ${PROJECT_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR})
    set(location ${VELMAR_HOST_TOOLS}/${rel}/${name})
    if(NOT EXISTS ${location})
      message(FATAL_ERROR "${location} is missing: build the native tools first "
                          "(cmake --build ${VELMAR_HOST_TOOLS} --target ${name})")
    endif()
    add_executable(${name} IMPORTED GLOBAL)
    set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${location})
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_LIBS)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  endif()
  if(ARG_INCLUDES)
    target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  endif()
endfunction()
