# The layer order: a source file includes headers of its own folder and of the folders below
# it, never of a folder above; and only platform/ reaches the machine: no folder above it
# includes a header of the operating system. Run as
#   cmake -DSOURCE_DIR=<tree> -DLAYERS="platform;core;..." -P layer_order.cmake
# and fails listing every include that reaches up. LAYERS is the order of the top-level
# CMakeLists.txt (JEX_LAYERS), lowest first.
if(NOT SOURCE_DIR OR NOT LAYERS)
  message(FATAL_ERROR "layer_order.cmake needs SOURCE_DIR and LAYERS")
endif()

set(rank 0)
foreach(layer ${LAYERS})
  set(rank_${layer} ${rank})
  math(EXPR rank "${rank} + 1")
endforeach()

# The operating system's own headers (files and folders, processes, users, terminals,
# signals, loaded libraries, memory maps, scheduling, the network): only platform/ includes
# them. The C library's text functions (<strings.h>, <fnmatch.h>) reach no machine and stay
# allowed everywhere.
set(system_header "(unistd|fcntl|dirent|pwd|grp|termios|pty|dlfcn|signal|poll|sched|spawn|pthread|malloc|glob|syslog|netdb|ifaddrs|sys/[^>]+|arpa/[^>]+|netinet/[^>]+|linux/[^>]+)\\.h|csignal")
# What the programs' entries (app/) and the toolkit's side (gui/) may keep, each as
# "<file> <header>": none today (their few calls go through platform/ too).
set(system_allowed "")

set(faults "")
set(count 0)
foreach(layer ${LAYERS})
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/${layer})
    message(FATAL_ERROR "layer ${layer} has no folder ${SOURCE_DIR}/${layer}")
  endif()
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${layer}/*.h
       ${SOURCE_DIR}/${layer}/*.cpp)
  foreach(f ${files})
    file(STRINGS ${SOURCE_DIR}/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*$" "\\1" target "${line}")
      if(DEFINED rank_${target} AND rank_${target} GREATER rank_${layer})
        string(STRIP "${line}" line)
        string(APPEND faults "  ${f}: ${line}  (${layer} is below ${target})\n")
        math(EXPR count "${count} + 1")
      endif()
    endforeach()
    if(NOT layer STREQUAL "platform")
      file(STRINGS ${SOURCE_DIR}/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*<(${system_header})>")
      foreach(line ${lines})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*(<[^>]+>).*$" "\\1" header "${line}")
        list(FIND system_allowed "${f} ${header}" allowed)
        if(allowed LESS 0)
          string(STRIP "${line}" line)
          string(APPEND faults "  ${f}: ${line}  (only platform/ reaches the machine)\n")
          math(EXPR count "${count} + 1")
        endif()
      endforeach()
    endif()
  endforeach()
endforeach()

# Every folder with sources must have its place in the order.
file(GLOB dirs LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
foreach(d ${dirs})
  if(IS_DIRECTORY ${SOURCE_DIR}/${d} AND EXISTS ${SOURCE_DIR}/${d}/CMakeLists.txt
     AND NOT DEFINED rank_${d} AND NOT d MATCHES "^(tests|bench|fuzz|build.*|docs|examples)$")
    string(APPEND faults "  folder ${d}/ has no place in the layer order\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()

if(count GREATER 0)
  message(FATAL_ERROR "${count} include(s) against the layer order (${LAYERS}):\n${faults}")
endif()
message(STATUS "layer order kept: ${LAYERS}")
