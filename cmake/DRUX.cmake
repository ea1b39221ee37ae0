# DRUX.cmake: building literate programs with DRUX from CMake.
#
# After find_package(DRUX) (or include(DRUX) with this directory on
# CMAKE_MODULE_PATH):
#
#   drux_tangle(<out-var> <source.q> [CHANGE <file.ch>] [OUTPUTS <file>...])
#
#     Adds the command that runs druxcode on <source.q> (with the change file
#     when given) and sets <out-var> to the C file it writes,
#     ${CMAKE_CURRENT_BINARY_DIR}/<name>.c, followed by the OUTPUTS: every
#     further file the source writes with "@(", by the name written there
#     (relative names are in the current binary directory), and by a stamp
#     file, <name>.c.stamp, that the command touches on every run.  Use the
#     list as the sources of a target.  druxcode leaves a file whose bytes
#     did not change untouched: the files are the command's by-products and
#     the stamp its output, so that after a change to commentary alone the
#     command runs once and the compiler not at all, with every generator.
#
#   drux_weave(<target> <source.q> [CHANGE <file.ch>] [HTML])
#
#     Adds the target <target>, built by default, that runs druxdoc and
#     writes <name>.tex, <name>.idx and <name>.scn in the current binary
#     directory (and the line map <name>.tex.lines, a by-product).  With HTML it also runs druxhtml on them and writes the web
#     page <name>.html there.
#
# Both commands run the program in the current binary directory with option
# d, so that it also writes a dependency file: editing the source, the change
# file or any file the source includes with "@i" runs the command again.
# Include files are looked for beside the source (DRUXINPUTS is set to its
# directory, and the programs also look beside the including file).  The
# paths are given relative to the binary directory when that is shorter, so
# that the names in messages and #line directives stay short.
#
# The programs are the imported targets DRUX::druxcode and DRUX::druxdoc
# (and DRUX::druxhtml when it is found).  Their locations come from
# DRUX_CODE_EXECUTABLE, DRUX_DOC_EXECUTABLE and DRUX_HTML_EXECUTABLE when
# set (the package configuration sets them), else from find_program.

include_guard(GLOBAL)

if(CMAKE_VERSION VERSION_LESS 3.20)
  message(FATAL_ERROR "DRUX.cmake needs CMake 3.20 or later (dependency files for every generator)")
endif()

foreach(_drux_program IN ITEMS druxcode druxdoc)
  if(_drux_program STREQUAL "druxcode")
    set(_drux_var DRUX_CODE_EXECUTABLE)
  else()
    set(_drux_var DRUX_DOC_EXECUTABLE)
  endif()
  if(NOT TARGET DRUX::${_drux_program})
    if(NOT ${_drux_var})
      find_program(${_drux_var} ${_drux_program} REQUIRED)
    endif()
    add_executable(DRUX::${_drux_program} IMPORTED GLOBAL)
    set_target_properties(DRUX::${_drux_program} PROPERTIES IMPORTED_LOCATION "${${_drux_var}}")
  endif()
endforeach()
unset(_drux_program)
unset(_drux_var)
# druxhtml is needed only by drux_weave(... HTML).
if(NOT TARGET DRUX::druxhtml)
  if(NOT DRUX_HTML_EXECUTABLE)
    find_program(DRUX_HTML_EXECUTABLE druxhtml)
  endif()
  if(DRUX_HTML_EXECUTABLE)
    add_executable(DRUX::druxhtml IMPORTED GLOBAL)
    set_target_properties(DRUX::druxhtml PROPERTIES IMPORTED_LOCATION "${DRUX_HTML_EXECUTABLE}")
  endif()
endif()

# The shorter of the absolute path and the path relative to the binary
# directory, in <var>.
function(_drux_file_argument var path)
  file(RELATIVE_PATH relative "${CMAKE_CURRENT_BINARY_DIR}" "${path}")
  string(LENGTH "${path}" absolute_length)
  string(LENGTH "${relative}" relative_length)
  if(relative_length GREATER 0 AND relative_length LESS absolute_length)
    set(argument "${relative}")
  else()
    set(argument "${path}")
  endif()
  set(${var} "${argument}" PARENT_SCOPE)
endfunction()

# Reads the common arguments and sets, in the caller: _drux_source (absolute),
# _drux_base (the name without its extension), _drux_arguments (the file
# arguments), _drux_inputs (DRUXINPUTS), _drux_change (absolute, or empty).
macro(_drux_prepare command source change)
  get_filename_component(_drux_source "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(_drux_name "${_drux_source}" NAME)
  if(NOT _drux_name MATCHES "\\.")
    message(FATAL_ERROR "${command}: name the source with its extension (${source}.q)")
  endif()
  get_filename_component(_drux_base "${_drux_source}" NAME_WLE)
  _drux_file_argument(_drux_arguments "${_drux_source}")
  set(_drux_change "")
  if(NOT "${change}" STREQUAL "")
    get_filename_component(_drux_change "${change}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    _drux_file_argument(_drux_change_argument "${_drux_change}")
    list(APPEND _drux_arguments "${_drux_change_argument}")
  endif()
  get_filename_component(_drux_dir "${_drux_source}" DIRECTORY)
  file(RELATIVE_PATH _drux_inputs "${CMAKE_CURRENT_BINARY_DIR}" "${_drux_dir}")
  if(_drux_inputs STREQUAL "")
    set(_drux_inputs ".")
  endif()
  string(LENGTH "${_drux_inputs}" _drux_length)
  string(LENGTH "${_drux_dir}" _drux_absolute_length)
  if(_drux_absolute_length LESS _drux_length)
    set(_drux_inputs "${_drux_dir}")
  endif()
endmacro()

function(drux_tangle out_var source)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "CHANGE" "OUTPUTS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "drux_tangle: unexpected arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  _drux_prepare(drux_tangle "${source}" "${arg_CHANGE}")
  set(c_file "${CMAKE_CURRENT_BINARY_DIR}/${_drux_base}.c")
  set(outputs "${c_file}")
  foreach(output IN LISTS arg_OUTPUTS)
    get_filename_component(output "${output}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    list(APPEND outputs "${output}")
  endforeach()
  set(stamp "${c_file}.stamp")
  # The build tool reads the dependency file for the command's output, the
  # stamp: a copy of druxcode's, with the stamp as its target.
  set(retarget "${CMAKE_CURRENT_BINARY_DIR}/${_drux_base}.c.stamp.cmake")
  file(WRITE "${retarget}"
       "file(READ \"${c_file}.d\" rule)\n"
       "string(FIND \"\${rule}\" \":\" colon)\n"
       "string(SUBSTRING \"\${rule}\" \${colon} -1 rule)\n"
       "file(WRITE \"${stamp}.d\" \"${_drux_base}.c.stamp\${rule}\")\n")
  cmake_policy(PUSH)
  # Paths in the dependency file are relative to the binary directory.
  cmake_policy(SET CMP0116 NEW)
  add_custom_command(
    OUTPUT "${stamp}"
    BYPRODUCTS ${outputs}
    COMMAND "${CMAKE_COMMAND}" -E env "DRUXINPUTS=${_drux_inputs}"
            "$<TARGET_FILE:DRUX::druxcode>" -bhp +d ${_drux_arguments}
    COMMAND "${CMAKE_COMMAND}" -P "${retarget}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    MAIN_DEPENDENCY "${_drux_source}"
    DEPENDS ${_drux_change} "$<TARGET_FILE:DRUX::druxcode>"
    DEPFILE "${stamp}.d"
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    COMMENT "Tangling ${source}"
    VERBATIM)
  cmake_policy(POP)
  set(${out_var} ${outputs} "${stamp}" PARENT_SCOPE)
endfunction()

function(drux_weave target source)
  cmake_parse_arguments(PARSE_ARGV 2 arg "HTML" "CHANGE" "")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "drux_weave: unexpected arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  _drux_prepare(drux_weave "${source}" "${arg_CHANGE}")
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${_drux_base}")
  cmake_policy(PUSH)
  cmake_policy(SET CMP0116 NEW)
  add_custom_command(
    OUTPUT "${base}.tex" "${base}.idx" "${base}.scn"
    BYPRODUCTS "${base}.tex.lines"
    COMMAND "${CMAKE_COMMAND}" -E env "DRUXINPUTS=${_drux_inputs}"
            "$<TARGET_FILE:DRUX::druxdoc>" -bhp +d ${_drux_arguments}
    MAIN_DEPENDENCY "${_drux_source}"
    DEPENDS ${_drux_change} "$<TARGET_FILE:DRUX::druxdoc>"
    DEPFILE "${base}.tex.d"
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    COMMENT "Weaving ${source}"
    VERBATIM)
  set(outputs "${base}.tex" "${base}.idx" "${base}.scn")
  if(arg_HTML)
    if(NOT TARGET DRUX::druxhtml)
      message(FATAL_ERROR "drux_weave(... HTML): druxhtml was not found (set DRUX_HTML_EXECUTABLE)")
    endif()
    add_custom_command(
      OUTPUT "${base}.html"
      COMMAND "$<TARGET_FILE:DRUX::druxhtml>" -bh "${_drux_base}"
      DEPENDS "${base}.tex" "${base}.idx" "${base}.scn" "$<TARGET_FILE:DRUX::druxhtml>"
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
      COMMENT "Writing the web page of ${source}"
      VERBATIM)
    list(APPEND outputs "${base}.html")
  endif()
  cmake_policy(POP)
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()
