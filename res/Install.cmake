# What `cmake --install` puts into a prefix, and the Debian package that
# `cpack -G DEB` (scripts/package.sh) makes of the same tree.
#
#   PREFIX/lib/sabeli/       the programs and the launcher library, together
#   PREFIX/bin/              links to the programs
#   PREFIX/share/sabeli/     dict.db and the sample knowledge base
#   PREFIX/share/applications, icons/hicolor, man/man1, doc/sabeli

include(GNUInstallDirs)
set(SABELI_INSTALL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/sabeli)

# Files and folders of the package carry the usual modes whatever the
# checkout's umask was.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(SABELI_FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The programs a seller runs; the tools of the build and the agent stand-in
# stay in the build tree.
set(SABELI_INSTALLED_PROGRAMS sabeli sabeli-admin chatsim sabeli-launch)
install(TARGETS sabeli_launcher LIBRARY DESTINATION ${SABELI_INSTALL_PROGRAM_DIR}
  PERMISSIONS ${SABELI_FILE_PERMISSIONS})
foreach(program IN LISTS SABELI_INSTALLED_PROGRAMS)
  install(TARGETS ${program} RUNTIME DESTINATION ${SABELI_INSTALL_PROGRAM_DIR})
  # Relative links, so that the tree works wherever it is unpacked.
  file(RELATIVE_PATH target_from_bin /prefix/${CMAKE_INSTALL_BINDIR}
    /prefix/${SABELI_INSTALL_PROGRAM_DIR}/${program})
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(REMOVE \"\${link}\")
    file(CREATE_LINK \"${target_from_bin}\" \"\${link}\" SYMBOLIC)
    message(STATUS \"Installing: \${link} -> ${target_from_bin}\")")
endforeach()

# The dictionary is generated after the build (scripts/data.sh); without it
# an installed program could not cut a single word.
set(SABELI_DICTIONARY ${CMAKE_BINARY_DIR}/data/dict.db)
install(CODE "
  if(NOT EXISTS \"${SABELI_DICTIONARY}\")
    message(FATAL_ERROR \"${SABELI_DICTIONARY} is missing: run scripts/data.sh first\")
  endif()")
install(FILES ${SABELI_DICTIONARY} ${CMAKE_SOURCE_DIR}/res/sample-kb.txt ${CMAKE_SOURCE_DIR}/res/sample-kb-rich.txt
  DESTINATION ${SABELI_INSTALL_DATA_DIR} PERMISSIONS ${SABELI_FILE_PERMISSIONS})

install(FILES ${CMAKE_SOURCE_DIR}/res/sabeli.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications PERMISSIONS ${SABELI_FILE_PERMISSIONS})
file(GLOB SABELI_ICON_SIZES LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/res/icons/hicolor/*x*)
foreach(size_dir IN LISTS SABELI_ICON_SIZES)
  get_filename_component(size ${size_dir} NAME)
  install(FILES ${size_dir}/sabeli.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
    PERMISSIONS ${SABELI_FILE_PERMISSIONS})
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/res/icons/sabeli.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps PERMISSIONS ${SABELI_FILE_PERMISSIONS})

# Manual pages and the changelog are installed compressed, without a time
# stamp, so that two builds of the same sources give the same package.
function(sabeli_install_gzipped source destination)
  get_filename_component(name ${source} NAME)
  set(output ${CMAKE_BINARY_DIR}/gz/${name}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/gz
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${source} ${output}
    DEPENDS ${source} VERBATIM)
  string(MAKE_C_IDENTIFIER "gz_${name}" target)
  add_custom_target(${target} ALL DEPENDS ${output})
  install(FILES ${output} DESTINATION ${destination} PERMISSIONS ${SABELI_FILE_PERMISSIONS} ${ARGN})
endfunction()
file(GLOB SABELI_MAN_PAGES ${CMAKE_SOURCE_DIR}/res/man/*.1)
foreach(page IN LISTS SABELI_MAN_PAGES)
  sabeli_install_gzipped(${page} ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
# The changelog and the copyright file name the maintainer and the home page
# of the top CMakeLists.txt.
configure_file(${CMAKE_SOURCE_DIR}/res/debian/changelog.Debian ${CMAKE_BINARY_DIR}/debian/changelog.Debian @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/res/debian/copyright ${CMAKE_BINARY_DIR}/debian/copyright @ONLY)
sabeli_install_gzipped(${CMAKE_BINARY_DIR}/debian/changelog.Debian ${SABELI_INSTALL_DOC_DIR})
install(FILES ${CMAKE_BINARY_DIR}/debian/copyright DESTINATION ${SABELI_INSTALL_DOC_DIR}
  PERMISSIONS ${SABELI_FILE_PERMISSIONS})

# The Debian package (scripts/package.sh).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sabeli)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${SABELI_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "customer-service robot for marketplace sellers")
set(CPACK_PACKAGE_DESCRIPTION "Sabeli watches the conversation windows of the marketplace chat client,
finds the best answer to each buyer message in the seller's knowledge base
through a Chinese full-text index, and sends it or offers candidates in a
panel under the conversation. It learns the seller's own answers, has a
training workspace for the knowledge base, and starts from a web page
through sabeli: links.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The first packaging of this version (res/debian/changelog.Debian).
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
# Library dependencies are read from the programs by dpkg-shlibdeps; the
# launcher registers its link handler with xdg-mime, and Chinese text needs
# a font that has it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_INSTALL_DIRECTORY /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
