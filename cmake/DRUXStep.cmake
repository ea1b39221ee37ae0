# DRUXStep.cmake: one step of a DRUX build (tangle, weave, web page, PDF),
# run by the commands of DRUX.cmake as
#
#   cmake -D DRUX_MODE=run|check -D DRUX_STAMP=<file> ... -P DRUXStep.cmake
#
# The step runs DRUX_COMMAND (a list: the program and its arguments) in the
# current directory, with DRUXINPUTS set to DRUX_INPUTS, and then writes the
# stamp file DRUX_STAMP: a first line that records the command, then one line
# for each file the step read.  These are DRUX_DEPENDS and, when DRUX_DEPFILE
# names the dependency file the program writes, its prerequisites; that rule
# is also written to <stamp>.d with the stamp as its target, for build tools
# that read dependency files.
#
# With DRUX_MODE=run the step always runs (the build tool has decided).
# With DRUX_MODE=check it runs only when the stamp is missing, records another
# command, or is older than a file it lists (or than one of DRUX_DEPENDS), or
# when a file of DRUX_OUTPUTS is missing; it then prints DRUX_COMMENT first.
# Otherwise it does nothing.  This is for build tools that cannot be told
# which files a step read in a way that forgets a file no longer read.

cmake_minimum_required(VERSION 3.20)

foreach(variable IN ITEMS DRUX_MODE DRUX_STAMP DRUX_COMMAND)
  if("${${variable}}" STREQUAL "")
    message(FATAL_ERROR "DRUXStep.cmake: ${variable} is not set")
  endif()
endforeach()

# The command as one line without semicolons, so that it reads back as one
# line of the stamp.
list(JOIN DRUX_COMMAND " " signature)
string(REPLACE ";" " " signature "# DRUXINPUTS=${DRUX_INPUTS} ${signature}")

# The prerequisites of the first rule of a dependency file, as a list of
# names in <var>: blanks escaped with a backslash belong to the name, "$$"
# is "$" and "\#" is "#".
function(_drux_prerequisites var depfile)
  file(READ "${depfile}" rule)
  string(FIND "${rule}" "\n" end)
  string(SUBSTRING "${rule}" 0 ${end} rule)
  string(FIND "${rule}" ":" colon)
  math(EXPR colon "${colon} + 1")
  string(SUBSTRING "${rule}" ${colon} -1 rule)
  string(REPLACE ";" "\\;" rule "${rule}")
  string(REPLACE "\\ " "<drux:blank>" rule "${rule}")
  string(REPLACE "\\\t" "<drux:tab>" rule "${rule}")
  string(REGEX REPLACE "[ \t]+" ";" rule "${rule}")
  set(names "")
  foreach(name IN LISTS rule)
    if(name STREQUAL "")
      continue()
    endif()
    string(REPLACE "<drux:blank>" " " name "${name}")
    string(REPLACE "<drux:tab>" "\t" name "${name}")
    string(REPLACE "$$" "$" name "${name}")
    string(REPLACE "\\#" "#" name "${name}")
    list(APPEND names "${name}")
  endforeach()
  set(${var} "${names}" PARENT_SCOPE)
endfunction()

if(DRUX_MODE STREQUAL "check")
  set(stale "")
  if(NOT EXISTS "${DRUX_STAMP}")
    set(stale "${DRUX_STAMP}")
  else()
    file(STRINGS "${DRUX_STAMP}" recorded)
    list(POP_FRONT recorded recorded_signature)
    if(NOT recorded_signature STREQUAL signature)
      set(stale "${DRUX_STAMP}")
    endif()
    foreach(input IN LISTS recorded DRUX_DEPENDS)
      if(stale)
        break()
      endif()
      if(NOT EXISTS "${input}" OR "${input}" IS_NEWER_THAN "${DRUX_STAMP}")
        set(stale "${input}")
      endif()
    endforeach()
    foreach(output IN LISTS DRUX_OUTPUTS)
      if(NOT stale AND NOT EXISTS "${output}")
        set(stale "${output}")
      endif()
    endforeach()
  endif()
  if(NOT stale)
    return()
  endif()
  if(NOT "${DRUX_COMMENT}" STREQUAL "")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${DRUX_COMMENT}")
  endif()
elseif(NOT DRUX_MODE STREQUAL "run")
  message(FATAL_ERROR "DRUXStep.cmake: DRUX_MODE is ${DRUX_MODE}, not run or check")
endif()

if(DEFINED DRUX_INPUTS)
  set(ENV{DRUXINPUTS} "${DRUX_INPUTS}")
endif()
execute_process(COMMAND ${DRUX_COMMAND} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  # The stamp stays as it was, so that the next build runs the step again.
  list(GET DRUX_COMMAND 0 program)
  get_filename_component(program "${program}" NAME)
  message(FATAL_ERROR "${program} stopped with status ${status}")
endif()

set(read ${DRUX_DEPENDS})
if(NOT "${DRUX_DEPFILE}" STREQUAL "")
  file(READ "${DRUX_DEPFILE}" rule)
  string(FIND "${rule}" ":" colon)
  string(SUBSTRING "${rule}" ${colon} -1 rule)
  get_filename_component(stamp_name "${DRUX_STAMP}" NAME)
  file(WRITE "${DRUX_STAMP}.d" "${stamp_name}${rule}")
  _drux_prerequisites(prerequisites "${DRUX_DEPFILE}")
  list(APPEND read ${prerequisites})
endif()
set(absolute "")
foreach(name IN LISTS read)
  get_filename_component(name "${name}" ABSOLUTE)
  list(APPEND absolute "${name}")
endforeach()
set(read ${absolute})
list(REMOVE_DUPLICATES read)
list(JOIN read "\n" lines)
file(WRITE "${DRUX_STAMP}" "${signature}\n${lines}\n")
