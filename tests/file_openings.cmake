# Every reader opens its files through platform/: platform::openFile, which names the file a
# save in place that was cut short left beside it (and refuses to write into such a file), or
# platform::openOwnFile for the program's own files that no save writes. A source file of a
# folder above platform/ that calls fopen to read (a mode that is no literal "w..." or
# "a...": "r", "rb", "r+b"... or one held in a variable) or opens an input stream
# (std::ifstream, std::fstream) would read a file unchecked, whatever kind a later writer
# saves in place. Run as
#   cmake -DSOURCE_DIR=<tree> -DLAYERS="platform;core;..." -P file_openings.cmake
# and fails listing every such opening.
if(NOT SOURCE_DIR OR NOT LAYERS)
  message(FATAL_ERROR "file_openings.cmake needs SOURCE_DIR and LAYERS")
endif()

# "<file>" entries that open files themselves, each with its reason (none now).
set(allowed "")

set(faults "")
set(count 0)
foreach(layer ${LAYERS})
  if(layer STREQUAL "platform")
    continue()
  endif()
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
  foreach(f ${files})
    list(FIND allowed "${f}" exempt)
    if(exempt GREATER -1)
      continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/${f} lines REGEX "fopen[ \t]*\\(|(^|[^a-z_])(std::)?(ifstream|fstream)([^a-z_]|$)")
    foreach(line ${lines})
      string(STRIP "${line}" shown)
      if(shown MATCHES "^(//|#)")
        continue()
      endif()
      if(line MATCHES "(^|[^a-z_])(std::)?(ifstream|fstream)([^a-z_]|$)")
        string(APPEND faults "  ${f}: ${shown}  (an input stream: read through platform::openFile)\n")
        math(EXPR count "${count} + 1")
        continue()
      endif()
      # The mode: what follows the first comma of the call.
      string(REGEX REPLACE "^.*fopen[ \t]*\\([^,]*," "" call "${line}")
      # Written only: every mode a literal of "w" or "a", none with a "+".
      string(REGEX MATCHALL "\"[^\"]*\"" modes "${call}")
      set(writes TRUE)
      if(NOT modes)
        set(writes FALSE)
      endif()
      foreach(m ${modes})
        if(NOT m MATCHES "^\"[wa]b?\"$")
          set(writes FALSE)
        endif()
      endforeach()
      if(NOT writes)
        string(APPEND faults "  ${f}: ${shown}  (opened to read: platform::openFile, or openOwnFile for a file of the program's own)\n")
        math(EXPR count "${count} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(count GREATER 0)
  message(FATAL_ERROR "${count} file opening(s) that bypass platform::openFile:\n${faults}")
endif()
message(STATUS "every reader opens its files through platform/")
