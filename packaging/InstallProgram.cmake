# torvane_install_program(<target>
#                         [MANUAL_FROM_HELP "<what it does>" | MANUAL_PAGE <roff file>]
#                         [BASH_COMPLETION <file>])
#
# Installs the program <target> into bin/ with its manual page in section 1:
#   MANUAL_FROM_HELP  help2man makes the page at build time from the program's
#                     --help and --version; the text is the page's NAME line.
#                     When --help lists commands, the page describes each with
#                     the options of its own --help (man/help-sections.sh);
#                     man/<target>.h2m, when present, adds the sections no
#                     --help holds (help2man's include format).
#   MANUAL_PAGE       a page written by hand.
# Pages are installed gzipped, as Debian expects. BASH_COMPLETION installs
# <file> (packaging/bash-completion/<target>, or one made at build time) as
# the program's bash completion.

include(GNUInstallDirs)

find_program(TORVANE_GZIP gzip)
find_program(TORVANE_HELP2MAN help2man)
foreach(tool GZIP HELP2MAN)
  if(NOT TORVANE_${tool})
    string(TOLOWER ${tool} name)
    message(FATAL_ERROR "${name} is needed to make the manual pages: run scripts/install-deps")
  endif()
endforeach()

function(torvane_install_program target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "MANUAL_FROM_HELP;MANUAL_PAGE;BASH_COMPLETION" "")
  if(ARG_UNPARSED_ARGUMENTS OR (ARG_MANUAL_FROM_HELP AND ARG_MANUAL_PAGE)
     OR NOT (ARG_MANUAL_FROM_HELP OR ARG_MANUAL_PAGE))
    message(FATAL_ERROR "torvane_install_program(${target}): give one of MANUAL_FROM_HELP or MANUAL_PAGE")
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # Ninja makes output folders by itself, Makefiles do not.
  set(page_dir ${CMAKE_CURRENT_BINARY_DIR}/man)
  set(page ${page_dir}/${target}.1)
  if(ARG_MANUAL_FROM_HELP)
    set(sections_script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/man/help-sections.sh)
    set(sections ${page_dir}/${target}.commands.h2m)
    set(written ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/man/${target}.h2m)
    set(include_written "")
    set(depends ${target} ${sections_script})
    if(EXISTS ${written})
      set(include_written --include=${written})
      list(APPEND depends ${written})
    endif()
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${page_dir}
      COMMAND ${sections_script} $<TARGET_FILE:${target}> ${sections}
      COMMAND ${TORVANE_HELP2MAN} --no-info --no-discard-stderr --section=1
              --name=${ARG_MANUAL_FROM_HELP} --opt-include=${sections} ${include_written}
              --output=${page} $<TARGET_FILE:${target}>
      COMMAND ${TORVANE_GZIP} -9nf ${page}
      DEPENDS ${depends}
      COMMENT "Manual page of ${target} from its --help"
      VERBATIM)
  else()
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${page_dir}
      COMMAND ${CMAKE_COMMAND} -E copy ${ARG_MANUAL_PAGE} ${page}
      COMMAND ${TORVANE_GZIP} -9nf ${page}
      DEPENDS ${ARG_MANUAL_PAGE}
      VERBATIM)
  endif()
  add_custom_target(${target}_manual ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  if(ARG_BASH_COMPLETION)
    install(FILES ${ARG_BASH_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
            RENAME ${target})
  endif()
endfunction()
