# Layers and their include roots
# ------------------------------
# Every layer's headers are included as "FOLDER/name.h" (src/FOLDER/name.h);
# FOLDER may be nested (the host's three libraries are host/base, host/pc and
# host/program).
# src/ itself is on no include path: each layer has an include root of its
# own in the build tree, holding one link named FOLDER that points at
# src/FOLDER, and a library puts that root on its PUBLIC include path. A
# target therefore sees the headers of exactly the layers it links (directly
# or through PUBLIC links), and an include of any other layer fails to
# compile. A layer that uses another only inside its .cpp files links it
# PRIVATE, which keeps that layer's headers from the layers above. An include
# with ".." in its path would get round all this; the build refuses it
# (velmar_include_check below).

# velmar_include_root(VAR FOLDER [NAME name] [FILES header...])
# Sets VAR to an include root that holds src/FOLDER, or with FILES only those
# headers of it (a narrower view of a layer). NAME tells apart two roots of
# one folder.
function(velmar_include_root var folder)
  cmake_parse_arguments(ARG "" "NAME" "FILES" ${ARGN})
  if(NOT ARG_NAME)
    string(REPLACE "/" "_" ARG_NAME ${folder})
  endif()
  set(root ${PROJECT_BINARY_DIR}/include/${ARG_NAME})
  set(source ${PROJECT_SOURCE_DIR}/src/${folder})
  if(ARG_FILES)
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(header IN LISTS ARG_FILES)
      file(CREATE_LINK ${source}/${header} ${root}/${folder}/${header} SYMBOLIC)
    endforeach()
  elseif(NOT IS_SYMLINK ${root}/${folder})
    file(REMOVE_RECURSE ${root})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${source} ${root}/${folder} SYMBOLIC)
  endif()
  set(${var} ${root} PARENT_SCOPE)
endfunction()

# velmar_layer(NAME FOLDER [SOURCES file...] [PUBLIC target...] [PRIVATE target...])
# A static library of the layer in src/FOLDER: every .cpp file of the folder,
# or the SOURCES given (paths relative to the folder). PUBLIC lists the layers
# its headers include, PRIVATE those only its sources include.
function(velmar_layer name folder)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  set(dir ${PROJECT_SOURCE_DIR}/src/${folder})
  if(ARG_SOURCES)
    list(TRANSFORM ARG_SOURCES PREPEND ${dir}/)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  endif()
  velmar_include_root(root ${folder})
  if(sources)
    add_library(${name} STATIC ${sources})
    add_dependencies(${name} velmar_include_check)
    target_include_directories(${name} PUBLIC ${root})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${root})
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC})
  endif()
endfunction()

# velmar_data_library(NAME FOLDER HEADER SOURCES...): a library of generated
# data blocks declared by src/FOLDER/HEADER (the generated sources include
# it). Its include root holds that header alone, so a tool can link the data
# without seeing the rest of the layer. The layer that uses the blocks links
# the library.
function(velmar_data_library name folder header)
  velmar_include_root(root ${folder} NAME ${name} FILES ${header})
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${root})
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

# velmar_include_check(): a build step that fails when any C++ file of src/,
# tests/, tools/ or bench/ includes a path with ".." in it. An include root
# holds links to the layers' folders, so "pc/../host/pc/session/session.h" (or a
# relative "../shell/menus.h" beside the file) reaches src/ itself and any
# layer, past the links the target was given. The step runs again whenever
# one of the files changes, before anything of ours compiles (every layer
# and test program waits for it).
function(velmar_include_check)
  set(patterns "")
  foreach(folder src tests tools bench)
    foreach(ext h cpp)
      list(APPEND patterns ${PROJECT_SOURCE_DIR}/${folder}/*.${ext})
    endforeach()
  endforeach()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${patterns})
  list(FILTER files EXCLUDE REGEX "/node_modules/")
  list(JOIN files "\n" content)
  set(dir ${PROJECT_BINARY_DIR}/include_check)
  file(CONFIGURE OUTPUT ${dir}/files.txt CONTENT "${content}\n")
  add_custom_command(OUTPUT ${dir}/checked
    COMMAND ${CMAKE_COMMAND} -DLIST=${dir}/files.txt -DSTAMP=${dir}/checked
            -P ${PROJECT_SOURCE_DIR}/cmake/include_check.cmake
    DEPENDS ${files} ${dir}/files.txt ${PROJECT_SOURCE_DIR}/cmake/include_check.cmake
    COMMENT "Checking that no include names a path with .." VERBATIM)
  add_custom_target(velmar_include_check ALL DEPENDS ${dir}/checked)
endfunction()
