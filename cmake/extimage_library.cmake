# The library itself: the image object, the WBMP codec and the media-graph
# copy operations.
file(GLOB EXTIMAGE_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/image/*.cpp ${PROJECT_SOURCE_DIR}/wbmp/*.cpp ${PROJECT_SOURCE_DIR}/mediagraph/*.cpp)
# The public headers; everything else in these folders is private.
set(EXTIMAGE_HEADERS ${PROJECT_SOURCE_DIR}/image/extImage.h ${PROJECT_SOURCE_DIR}/wbmp/CExtWbmp.h)
add_library(extimage SHARED ${EXTIMAGE_SOURCES})
target_include_directories(extimage PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/image>
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/wbmp>
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/mediagraph>
  $<INSTALL_INTERFACE:${EXTIMAGE_INCLUDE_INSTALL_DIR}>)
target_link_libraries(extimage PUBLIC extimage_toolkit extimage_movigraph extimage_platform
  PRIVATE extimage_warnings)
# Programs built with the library find the codec modules beside it.
add_dependencies(extimage extimage_codec_modules)
set_target_properties(extimage PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION 0)
install(TARGETS extimage EXPORT extimageTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ${EXTIMAGE_LIBRARY_COMPONENTS})
install(FILES ${EXTIMAGE_HEADERS} DESTINATION ${EXTIMAGE_INCLUDE_INSTALL_DIR} COMPONENT development)
