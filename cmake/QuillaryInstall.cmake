# What `cmake --install` puts under the prefix, and the Debian package that
# `cpack -G DEB` makes of it (scripts/package.sh). The files themselves are in
# data/; the version comes from project() alone.
include(GNUInstallDirs)

set(QUILLARY_APP_ID org.quillary.Quillary)
set(QUILLARY_CONTACT "The Quillary developers <developers@quillary.org>")
set(_data ${PROJECT_SOURCE_DIR}/data)
set(_made ${PROJECT_BINARY_DIR}/data)

# A new version needs its entry in the metainfo's releases and the changelog.
foreach(_file ${QUILLARY_APP_ID}.metainfo.xml changelog)
  file(READ ${_data}/${_file} _text)
  if(NOT _text MATCHES "release version=\"${PROJECT_VERSION}\"|quillary \\(${PROJECT_VERSION}\\)")
    message(FATAL_ERROR "data/${_file} has no entry for version ${PROJECT_VERSION}: add one")
  endif()
endforeach()

# Man pages and the changelog are installed compressed, as Debian has them.
set(_compressed)
foreach(_page quillary.1 quillary-convert.1)
  configure_file(${_data}/man/${_page}.in ${_made}/${_page} @ONLY)
  list(APPEND _compressed ${_page})
endforeach()
configure_file(${_data}/changelog ${_made}/changelog COPYONLY)
list(APPEND _compressed changelog)
set(_gz)
foreach(_file ${_compressed})
  add_custom_command(OUTPUT ${_made}/${_file}.gz
    COMMAND gzip -9 -n -c ${_made}/${_file} > ${_made}/${_file}.gz
    DEPENDS ${_made}/${_file} VERBATIM)
  list(APPEND _gz ${_made}/${_file}.gz)
endforeach()
add_custom_target(quillary_data ALL DEPENDS ${_gz})

install(TARGETS quillary quillary-convert RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_made}/quillary.1.gz ${_made}/quillary-convert.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_data}/${QUILLARY_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_data}/${QUILLARY_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_data}/icons/${QUILLARY_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(_size 16 24 32 48 64 128 256)
  install(FILES ${_data}/icons/${_size}/${QUILLARY_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps)
endforeach()
install(FILES ${_data}/completion/quillary-convert DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${_data}/copyright ${_made}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillary)

# The binary package "quillary".
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillary)
set(CPACK_PACKAGE_VENDOR "The Quillary developers")
set(CPACK_PACKAGE_CONTACT ${QUILLARY_CONTACT})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries' packages come from dpkg-shlibdeps; the fonts are found at run
# time, by name: metric twins of the fonts that files name, and the scripts
# and CJK glyphs that those lack.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-liberation2, fonts-crosextra-carlito, fonts-crosextra-caladea, fonts-noto-core, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converter of workbooks, RTF documents and pictures to PDF, HTML and CSV")
# CPack puts the summary on the first line itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quillary opens Excel workbooks (.xlsx, .xlsm; .xls of 97-2003 and
5/95), shows a sheet in a spreadsheet grid and saves it as an HTML table or
as PDF, printed as the workbook sets its pages up. It lays RTF documents out
in a page preview and saves them as PDF, and turns JPEG and BMP pictures into
one-page PDF files.
.
The batch converter quillary-convert does the same without a window, turns
WMF and EMF metafiles into vector PDF, and converts whole folders, each file
in its own process, with a JSON Lines report.")
include(CPack)
