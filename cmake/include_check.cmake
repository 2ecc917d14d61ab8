# cmake -DLIST=file -DSTAMP=file -P include_check.cmake
# Fails when a file named in LIST (one path a line) includes a path with a
# ".." in it; touches STAMP when none does. See velmar_include_check in
# velmar.cmake for why.
file(STRINGS ${LIST} files)
set(found "")
foreach(file IN LISTS files)
  if(NOT EXISTS ${file})
    continue()  # removed since the last configure; the glob notices it
  endif()
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\.")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    string(APPEND found "\n  ${file}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "An include names its file through \"..\": include it as FOLDER/name.h "
                      "from a layer the target links (docs/DEVELOPING.md, Layers):${found}")
endif()
file(TOUCH ${STAMP})
