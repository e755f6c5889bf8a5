# Plug-in modules (platform/include/module.h): each is built into the one
# module folder, "extimage" beside the shared libraries, in the build tree
# as in an install, and shows the process its entry point alone, so that its
# code never stands in for, or is replaced by, another copy of the same
# functions.
set(EXTIMAGE_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/extimage)
set(EXTIMAGE_MODULE_MAP ${PROJECT_SOURCE_DIR}/platform/module/module.map)

# extimage_add_module(<target> <sources>...): a module target; link its
# libraries with target_link_libraries as usual. Its file is <target>.so,
# installed in the install component EXTIMAGE_MODULE_COMPONENT names where
# the module is added (the libraries' own, "libraries", unless a program's
# folder sets its own).
set(EXTIMAGE_MODULE_COMPONENT libraries)
function(extimage_add_module target)
  add_library(${target} MODULE ${ARGN})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/platform/include)
  target_link_libraries(${target} PRIVATE extimage_warnings)
  target_link_options(${target} PRIVATE LINKER:--version-script=${EXTIMAGE_MODULE_MAP})
  set_target_properties(${target} PROPERTIES PREFIX "" LINK_DEPENDS ${EXTIMAGE_MODULE_MAP}
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${EXTIMAGE_MODULE_DIR}
    # The project's shared libraries a module links lie one folder up.
    INSTALL_RPATH "$ORIGIN/..")
  install(TARGETS ${target} LIBRARY DESTINATION ${EXTIMAGE_MODULE_DIR}
    COMPONENT ${EXTIMAGE_MODULE_COMPONENT})
endfunction()
