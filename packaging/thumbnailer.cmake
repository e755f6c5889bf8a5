# Thumbnails in file managers: the thumbnailer entry that runs extimg on
# the formats it reads, and the WBMP type for systems whose MIME database
# lacks it. Installed with the program, whichever file includes this one.
include_guard(GLOBAL)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/extimage.thumbnailer
  DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers COMPONENT extimg)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/extimage-wbmp.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages COMPONENT extimg)
