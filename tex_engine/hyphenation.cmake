# The US English hyphenation patterns and exceptions that the plain format
# inputs as hyphen.tex when it is dumped. Debian's package 9base carries the
# file as data (usr/share/9base/troff/hyphen.tex, in TeX's own form:
# \patterns{...} \hyphenation{...}); its archive is downloaded and unpacked
# into the build tree, nothing is installed. Without the package the format is
# dumped without patterns (TeX then does not hyphenate): a stand-in hyphen.tex
# takes the file's place, and CMake says so.
#
#   drux_hyphenation_patterns(<var>)
# sets <var> to the hyphen.tex to give the format, and DRUX_HYPHENATION_PATTERNS
# to ON or OFF, both in the caller's scope. The download is done once per
# build tree.
include_guard(GLOBAL)

function(drux_hyphenation_patterns out_var)
  set(dir "${CMAKE_BINARY_DIR}/tex-engine/hyphenation")
  set(file "${dir}/hyphen.tex")
  set(stamp "${dir}/from-9base")
  if(EXISTS "${file}" AND EXISTS "${stamp}")
    set(${out_var} "${file}" PARENT_SCOPE)
    set(DRUX_HYPHENATION_PATTERNS ON PARENT_SCOPE)
    return()
  endif()
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}/deb")
  set(why "")
  find_program(DRUX_APT_GET apt-get)
  find_program(DRUX_DPKG_DEB dpkg-deb)
  set(packaged "/usr/share/9base/troff/hyphen.tex")
  if(EXISTS "${packaged}")
    # 9base is installed already: its file is the same.
    file(COPY "${packaged}" DESTINATION "${dir}")
  elseif(NOT DRUX_APT_GET OR NOT DRUX_DPKG_DEB)
    set(why "apt-get and dpkg-deb are needed to fetch Debian's 9base")
  else()
    execute_process(COMMAND "${DRUX_APT_GET}" download 9base
                    WORKING_DIRECTORY "${dir}/deb"
                    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
    file(GLOB debs "${dir}/deb/9base_*.deb")
    if(NOT status EQUAL 0 OR NOT debs)
      string(STRIP "${err}" err)
      set(why "apt-get download 9base failed (${status}) ${err}")
    else()
      list(GET debs 0 deb)
      execute_process(COMMAND "${DRUX_DPKG_DEB}" -x "${deb}" "${dir}/deb/root"
                      RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
      set(unpacked "${dir}/deb/root/usr/share/9base/troff/hyphen.tex")
      if(NOT status EQUAL 0 OR NOT EXISTS "${unpacked}")
        set(why "the 9base archive holds no usr/share/9base/troff/hyphen.tex")
      else()
        file(COPY "${unpacked}" DESTINATION "${dir}")
      endif()
    endif()
  endif()
  if(why STREQUAL "" AND EXISTS "${file}")
    # The file must be in TeX's form: patterns, then exceptions.
    file(READ "${file}" text)
    string(FIND "${text}" "\\patterns{" patterns)
    string(FIND "${text}" "\\hyphenation{" exceptions)
    if(patterns LESS 0 OR exceptions LESS patterns)
      set(why "9base's hyphen.tex is not in the form \\patterns{...} \\hyphenation{...}")
    endif()
  endif()
  file(REMOVE_RECURSE "${dir}/deb")
  if(why STREQUAL "")
    file(WRITE "${stamp}" "")
    message(STATUS "Hyphenation patterns: ${file} (Debian 9base)")
    set(DRUX_HYPHENATION_PATTERNS ON PARENT_SCOPE)
  else()
    file(WRITE "${file}"
         "% A stand-in: the build found no hyphenation patterns, so TeX does not hyphenate.\n")
    message(WARNING "The plain format is built without hyphenation patterns: ${why}")
    set(DRUX_HYPHENATION_PATTERNS OFF PARENT_SCOPE)
  endif()
  set(${out_var} "${file}" PARENT_SCOPE)
endfunction()
