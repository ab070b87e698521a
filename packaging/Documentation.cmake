# /usr/share/doc/torvane: the Debian copyright file, the changelog and the
# README. CPack writes none of them; Debian policy wants the first two.

set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/torvane)
set(doc_build_dir ${CMAKE_CURRENT_BINARY_DIR}/doc)
set(license ${PROJECT_SOURCE_DIR}/LICENSE)
set(changelog ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${license} ${changelog})

# The package version comes from project(); a changelog whose newest entry
# names another would make every package lie about its history.
file(STRINGS ${changelog} changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^torvane \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog starts with '${changelog_head}': "
                      "add an entry for version ${PROJECT_VERSION}")
endif()

# The copyright file in Debian's machine-readable format, its licence text
# taken from LICENSE so the two cannot differ.
file(READ ${license} license_text)
string(FIND "${license_text}" "Permission is hereby granted" body_start)
if(body_start EQUAL -1)
  message(FATAL_ERROR "LICENSE does not hold the MIT licence text")
endif()
string(SUBSTRING "${license_text}" ${body_start} -1 license_body)
string(STRIP "${license_body}" license_body)
string(REPLACE "\n\n" "\n.\n" license_body "${license_body}")
string(REPLACE "\n" "\n " license_body "${license_body}")
file(WRITE ${doc_build_dir}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: Torvane\n"
  "Upstream-Contact: ${CPACK_DEBIAN_PACKAGE_MAINTAINER}\n"
  "\n"
  "Files: *\n"
  "Copyright: 2026 The Torvane developers\n"
  "License: Expat\n"
  "\n"
  "License: Expat\n"
  " ${license_body}\n")

add_custom_command(OUTPUT ${doc_build_dir}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${doc_build_dir}
  COMMAND ${CMAKE_COMMAND} -E copy ${changelog} ${doc_build_dir}/changelog
  COMMAND ${TORVANE_GZIP} -9nf ${doc_build_dir}/changelog
  DEPENDS ${changelog}
  COMMENT "Debian changelog"
  VERBATIM)
add_custom_target(torvane_changelog ALL DEPENDS ${doc_build_dir}/changelog.gz)

install(FILES ${doc_build_dir}/copyright ${doc_build_dir}/changelog.gz ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${doc_dir})
# Every package has its own documentation folder with both.
install(FILES ${doc_build_dir}/copyright ${doc_build_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/torvane-dev COMPONENT dev)
