# The Debian packages, one for each install component, made by CPack
# (cpack -G DEB; scripts/package). Run at the end of the top folder, so the
# components every folder declared are known: a component with no install
# rules (the Python module in a build without it) makes no package.
#
#   libraries    -> libextimage        the shared libraries and the modules
#   development  -> libextimage-dev    headers, link names, CMake and pkg-config
#   extimg       -> extimg             the program, its manual page, completion
#   python       -> python3-extimage   the Python module
#
# Dependencies on other Debian packages are read from the binaries by
# dpkg-shlibdeps; those between these packages name the same version.

set(CPACK_PACKAGE_NAME extimage)
set(CPACK_PACKAGE_VENDOR "extimage")
set(CPACK_PACKAGE_CONTACT "extimage maintainers <maintainers@users.noreply.c-seed-533224ed.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The project's own libraries, which the modules and the Python module link,
# are found in the build tree; their packages are named below instead.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/${CMAKE_INSTALL_LIBDIR})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# The package with the shared libraries carries their shlibs file, so that
# other packages' programs built against them depend on this version (the
# libraries promise no compatibility between versions yet).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

include(CPackComponent)

cpack_add_component(libraries DISPLAY_NAME "extimage libraries")
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_NAME libextimage)
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_SECTION libs)
# The loader's cache is rebuilt once after dpkg's run, by the trigger.
configure_file(${CMAKE_CURRENT_LIST_DIR}/libextimage.triggers ${PROJECT_BINARY_DIR}/debian/libextimage/triggers
  COPYONLY)
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/libextimage/triggers)
set(CPACK_COMPONENT_LIBRARIES_DESCRIPTION
 "image object library with an imaging toolkit over the codec libraries
The shared libraries of extimage: the image object, the WBMP codec, the
imaging toolkit and the platform layer, with the codec, display and media
modules they open when a picture or movie needs them.")

cpack_add_component(development DISPLAY_NAME "extimage development files" DEPENDS libraries)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libextimage-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
 "development files of the extimage libraries
Headers, link names, the CMake package (find_package(extimage)) and the
pkg-config file (extimage) for building programs with extimage.")

cpack_add_component(extimg DISPLAY_NAME "extimg" DEPENDS libraries)
set(CPACK_DEBIAN_EXTIMG_PACKAGE_NAME extimg)
set(CPACK_COMPONENT_EXTIMG_DESCRIPTION
 "command-line picture tool of extimage
extimg makes contact sheets of folders of photos, thumbnails, converts,
turns and retouches pictures, reads the dates photos were taken and takes
poster frames out of movies.")

cpack_add_component(python DISPLAY_NAME "extimage for Python" DEPENDS libraries)
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-extimage)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_COMPONENT_PYTHON_DESCRIPTION
 "Python module of extimage
Loads, saves and thumbnails pictures and makes contact sheets from Python.")

# Only the components with install rules become packages.
get_cmake_property(CPACK_COMPONENTS_ALL COMPONENTS)

# The Python module is built for one version of the interpreter, the
# system's (the python3 package's /usr/bin/python3) where there is one.
if(python IN_LIST CPACK_COMPONENTS_ALL)
  if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
    set(Python3_EXECUTABLE /usr/bin/python3)
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  math(EXPR EXTIMAGE_PYTHON_NEXT_MINOR "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), python3 (<< ${Python3_VERSION_MAJOR}.${EXTIMAGE_PYTHON_NEXT_MINOR})")
endif()

include(CPack)
