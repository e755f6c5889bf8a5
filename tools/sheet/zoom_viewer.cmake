# The web viewer a zoomable sheet's page opens the pyramid with: the
# openseadragon package scripts/setup installs by npm (the version and its
# integrity hash pinned in third_party/npm/package-lock.json). Its script,
# its button images and its licence are copied into the build tree's data
# folder, laid out as installed, and installed with extimg. extimg finds the
# folder from its module folder (zoom_viewer.h); without it, --zoom is refused.
set(EXTIMG_VIEWER_PACKAGE ${PROJECT_SOURCE_DIR}/third_party/npm/node_modules/openseadragon)
set(EXTIMG_VIEWER_DIR ${CMAKE_INSTALL_DATADIR}/extimage/openseadragon)
set(EXTIMG_VIEWER_BUILD_DIR ${PROJECT_BINARY_DIR}/${EXTIMG_VIEWER_DIR})
file(RELATIVE_PATH EXTIMG_VIEWER_FROM_MODULES ${CMAKE_INSTALL_FULL_LIBDIR}/extimage
  ${CMAKE_INSTALL_FULL_DATADIR}/extimage/openseadragon)
target_compile_definitions(extimg_commands PRIVATE
  EXTIMG_VIEWER_FROM_MODULES="${EXTIMG_VIEWER_FROM_MODULES}")

set(viewer_sources ${EXTIMG_VIEWER_PACKAGE}/build/openseadragon/openseadragon.min.js
  ${EXTIMG_VIEWER_PACKAGE}/LICENSE.txt)
if(EXISTS ${EXTIMG_VIEWER_PACKAGE}/build/openseadragon/openseadragon.min.js)
  file(GLOB viewer_images CONFIGURE_DEPENDS ${EXTIMG_VIEWER_PACKAGE}/build/openseadragon/images/*)
  add_custom_command(OUTPUT ${EXTIMG_VIEWER_BUILD_DIR}/openseadragon.min.js
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${EXTIMG_VIEWER_BUILD_DIR}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${EXTIMG_VIEWER_BUILD_DIR}/images
    COMMAND ${CMAKE_COMMAND} -E copy ${viewer_images} ${EXTIMG_VIEWER_BUILD_DIR}/images
    COMMAND ${CMAKE_COMMAND} -E copy ${EXTIMG_VIEWER_PACKAGE}/LICENSE.txt ${EXTIMG_VIEWER_BUILD_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${EXTIMG_VIEWER_PACKAGE}/build/openseadragon/openseadragon.min.js
      ${EXTIMG_VIEWER_BUILD_DIR}
    DEPENDS ${viewer_sources} ${viewer_images}
    COMMENT "Copying the zoomable sheet's viewer")
  add_custom_target(extimg_viewer ALL DEPENDS ${EXTIMG_VIEWER_BUILD_DIR}/openseadragon.min.js)
  add_dependencies(extimg extimg_viewer)
  install(DIRECTORY ${EXTIMG_VIEWER_BUILD_DIR}/ DESTINATION ${EXTIMG_VIEWER_DIR} COMPONENT extimg)
else()
  message(WARNING "The zoomable sheet's viewer is missing (${EXTIMG_VIEWER_PACKAGE}): "
    "run scripts/setup; extimg sheet --zoom is refused without it")
endif()
