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
#     (relative names are in the current binary directory), and by the name
#     of the step: the stamp file <name>.c.stamp that the command writes on
#     every run (with generators other than Ninja, the symbolic
#     <name>.c.stamp.check).  Use the list as the sources of a target.
#     druxcode leaves a file whose bytes did not change untouched: the files
#     are the command's by-products and the stamp its output, so that after
#     a change to commentary alone the command runs once and the compiler not
#     at all, and after a touch the command runs once, with every generator.
#
#   drux_weave(<target> <source.q> [CHANGE <file.ch>] [HTML] [PDF])
#
#     Adds the target <target>, built by default, that runs druxdoc and
#     writes <name>.tex, <name>.idx and <name>.scn in the current binary
#     directory (and the line map <name>.tex.lines, a by-product).  With
#     HTML it also runs druxhtml on them and writes the web page
#     <name>.html there; with PDF, druxpdf and the document <name>.pdf.
#     Each of these steps has its stamp too (<name>.tex.stamp,
#     <name>.html.stamp, <name>.pdf.stamp), and the web page and the PDF are
#     made again only when a woven file changed.
#
# Both commands run the program in the current binary directory with option
# d, so that it also writes a dependency file: editing the source, the change
# file or any file the source includes with "@i" runs the command again.
# With Ninja the build tool reads the dependency file (retargeted at the
# stamp, <stamp>.d).  With the other generators each step's command runs on
# every build and returns at once unless a file listed in its stamp is newer
# than the stamp or gone: the Makefile generator of CMake 3.23 to 3.31 keeps
# every file that a dependency file ever named, so that after an include
# file was renamed every build would tangle again.
# Include files are looked for beside the source (DRUXINPUTS is set to its
# directory, and the programs also look beside the including file).  The
# paths are given relative to the binary directory when that is shorter, so
# that the names in messages and #line directives stay short.
#
# The programs are the imported targets DRUX::druxcode and DRUX::druxdoc
# (and DRUX::druxhtml and DRUX::druxpdf when they are found).  Their
# locations come from DRUX_CODE_EXECUTABLE, DRUX_DOC_EXECUTABLE,
# DRUX_HTML_EXECUTABLE and DRUX_PDF_EXECUTABLE when set (the package
# configuration sets them), else from find_program.  The steps run through
# DRUXStep.cmake, beside this file.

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
# druxhtml and druxpdf are needed only by drux_weave(... HTML) and
# drux_weave(... PDF).
foreach(_drux_program IN ITEMS druxhtml druxpdf)
  string(SUBSTRING "${_drux_program}" 4 -1 _drux_var)
  string(TOUPPER "DRUX_${_drux_var}_EXECUTABLE" _drux_var)
  if(NOT TARGET DRUX::${_drux_program})
    if(NOT ${_drux_var})
      find_program(${_drux_var} ${_drux_program})
    endif()
    if(${_drux_var})
      add_executable(DRUX::${_drux_program} IMPORTED GLOBAL)
      set_target_properties(DRUX::${_drux_program} PROPERTIES IMPORTED_LOCATION "${${_drux_var}}")
    endif()
  endif()
endforeach()
unset(_drux_program)
unset(_drux_var)
set(_DRUX_STEP_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/DRUXStep.cmake")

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

# Adds the command of one step (see DRUXStep.cmake), which runs COMMAND
# (with DRUXINPUTS set to INPUTS when given) and writes <stamp>; OUTPUTS are
# the files the program writes (the step runs again when one is gone),
# BYPRODUCTS further files it may write, DEPENDS the files it reads that its
# dependency file DEPFILE (when given) does not list, and ORDER a step to be
# run first.  The name by which the build depends on the step goes to
# <step_var>.  With Ninja the build tool decides: the stamp is
# the command's output, the outputs its by-products (an output whose bytes
# did not change keeps its time, and Ninja looks again), and the program's
# dependency file, retargeted at the stamp, tells Ninja what was read.  With
# the other generators the command always runs and decides itself from the
# stamp's list of what was read: the Makefile generator of CMake 3.23 to
# 3.31 keeps every file a dependency file ever named, so that a
# file no longer read (an include file renamed) would run the step on every
# build.
function(_drux_step step_var stamp comment)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "DEPFILE;INPUTS" "COMMAND;OUTPUTS;BYPRODUCTS;DEPENDS;ORDER")
  set(depends ${arg_DEPENDS} "${_DRUX_STEP_SCRIPT}")
  set(command_depends ${depends})
  # Each list reaches the script as one argument.
  foreach(list IN ITEMS arg_COMMAND depends arg_OUTPUTS)
    list(JOIN ${list} "$<SEMICOLON>" ${list})
  endforeach()
  set(step_arguments
      "-DDRUX_STAMP=${stamp}" "-DDRUX_COMMAND=${arg_COMMAND}" "-DDRUX_DEPENDS=${depends}"
      "-DDRUX_OUTPUTS=${arg_OUTPUTS}" "-DDRUX_COMMENT=${comment}")
  if(DEFINED arg_INPUTS)
    list(APPEND step_arguments "-DDRUX_INPUTS=${arg_INPUTS}")
  endif()
  if(arg_DEPFILE)
    list(APPEND step_arguments "-DDRUX_DEPFILE=${arg_DEPFILE}")
  endif()
  cmake_policy(PUSH)
  # Paths in the dependency file are relative to the binary directory.
  cmake_policy(SET CMP0116 NEW)
  if(CMAKE_GENERATOR MATCHES "Ninja")
    set(depfile_argument "")
    if(arg_DEPFILE)
      set(depfile_argument DEPFILE "${stamp}.d")
    endif()
    add_custom_command(
      OUTPUT "${stamp}"
      BYPRODUCTS ${arg_OUTPUTS} ${arg_BYPRODUCTS}
      COMMAND "${CMAKE_COMMAND}" -DDRUX_MODE=run ${step_arguments} -P "${_DRUX_STEP_SCRIPT}"
      DEPENDS ${command_depends}
      ${depfile_argument}
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
      COMMENT "${comment}"
      VERBATIM)
    set(${step_var} "${stamp}" PARENT_SCOPE)
  else()
    set(step "${stamp}.check")
    add_custom_command(
      OUTPUT "${step}"
      BYPRODUCTS "${stamp}" ${arg_OUTPUTS} ${arg_BYPRODUCTS}
      COMMAND "${CMAKE_COMMAND}" -DDRUX_MODE=check ${step_arguments} -P "${_DRUX_STEP_SCRIPT}"
      DEPENDS ${arg_ORDER}
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
      COMMENT ""
      VERBATIM)
    set_source_files_properties("${step}" PROPERTIES SYMBOLIC TRUE)
    set(${step_var} "${step}" PARENT_SCOPE)
  endif()
  cmake_policy(POP)
endfunction()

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
  _drux_step(step "${c_file}.stamp" "Tangling ${source}"
             COMMAND "$<TARGET_FILE:DRUX::druxcode>" -bhp +d ${_drux_arguments}
             INPUTS "${_drux_inputs}"
             DEPFILE "${c_file}.d"
             OUTPUTS ${outputs}
             DEPENDS "${_drux_source}" ${_drux_change} "$<TARGET_FILE:DRUX::druxcode>")
  set(${out_var} ${outputs} "${step}" PARENT_SCOPE)
endfunction()

function(drux_weave target source)
  cmake_parse_arguments(PARSE_ARGV 2 arg "HTML;PDF" "CHANGE" "")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "drux_weave: unexpected arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(arg_HTML AND NOT TARGET DRUX::druxhtml)
    message(FATAL_ERROR "drux_weave(... HTML): druxhtml was not found (set DRUX_HTML_EXECUTABLE)")
  endif()
  if(arg_PDF AND NOT TARGET DRUX::druxpdf)
    message(FATAL_ERROR "drux_weave(... PDF): druxpdf was not found (set DRUX_PDF_EXECUTABLE)")
  endif()
  _drux_prepare(drux_weave "${source}" "${arg_CHANGE}")
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${_drux_base}")
  set(document "${base}.tex" "${base}.idx" "${base}.scn")
  _drux_step(weave_step "${base}.tex.stamp" "Weaving ${source}"
             COMMAND "$<TARGET_FILE:DRUX::druxdoc>" -bhp +d ${_drux_arguments}
             INPUTS "${_drux_inputs}"
             DEPFILE "${base}.tex.d"
             OUTPUTS ${document}
             BYPRODUCTS "${base}.tex.lines"
             DEPENDS "${_drux_source}" ${_drux_change} "$<TARGET_FILE:DRUX::druxdoc>")
  set(steps "${weave_step}")
  # The web page and the PDF are made from the woven files: with Ninja
  # they follow those files' times, otherwise the weave is done first.
  foreach(kind IN ITEMS HTML PDF)
    if(NOT arg_${kind})
      continue()
    endif()
    string(TOLOWER "${kind}" extension)
    if(kind STREQUAL "HTML")
      set(comment "Writing the web page of ${source}")
    else()
      set(comment "Typesetting ${source} as a PDF")
    endif()
    _drux_step(step "${base}.${extension}.stamp" "${comment}"
               COMMAND "$<TARGET_FILE:DRUX::drux${extension}>" -bh "${_drux_base}"
               OUTPUTS "${base}.${extension}"
               DEPENDS ${document} "$<TARGET_FILE:DRUX::drux${extension}>"
               ORDER "${weave_step}")
    list(APPEND steps "${step}")
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${steps})
endfunction()
