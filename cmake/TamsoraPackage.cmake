# Installation, the CMake and pkg-config packages and the Debian packages. What a host needs:
#   Tamsora::contract        the contract headers (include/tamsora), C++20 or later
#   Tamsora::runtime         the class library behind them (Variant, descriptors, exceptions)
#   Tamsora::hostkit         the host framework (include/tamsora/hostkit), with its global operators
#   Tamsora::datapersistence the module library itself (load it by $<TARGET_FILE:...>)
#   Tamsora::postgres        the server-database provider's module library, loaded beside it
#   Tamsora::tamsora         the command-line tool (when its package is installed)
#
# Install components, one Debian package each:
#   runtime      the two module libraries, in the private module folder lib/<multiarch>/tamsora
#   development  headers, static libraries, CMake and pkg-config files, the modules' unversioned
#                names, the hosting documents and the API reference
#   tool         the command-line tool and its guide
include(CMakePackageConfigHelpers)

set(TAMSORA_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tamsora)
set(TAMSORA_HOST_ALLOCATOR_OBJECT ${TAMSORA_MODULE_DIR}/host_allocator.o)

set_target_properties(tamsora_contract PROPERTIES EXPORT_NAME contract)
set_target_properties(tamsora_platform PROPERTIES EXPORT_NAME platform)
set_target_properties(tamsora_runtime PROPERTIES EXPORT_NAME runtime)
set_target_properties(tamsora_hostkit PROPERTIES EXPORT_NAME hostkit)
set_target_properties(tamsora_datapersistence PROPERTIES EXPORT_NAME datapersistence)
set_target_properties(tamsora_postgres_module PROPERTIES EXPORT_NAME postgres)

# The same names inside this build, so that a project that adds this one as a subdirectory
# writes what a project using the installed package writes.
add_library(Tamsora::contract ALIAS tamsora_contract)
add_library(Tamsora::runtime ALIAS tamsora_runtime)
add_library(Tamsora::hostkit ALIAS tamsora_hostkit)
add_library(Tamsora::datapersistence ALIAS tamsora_datapersistence)
add_library(Tamsora::postgres ALIAS tamsora_postgres_module)

install(TARGETS tamsora_contract tamsora_platform tamsora_runtime tamsora_hostkit
        EXPORT TamsoraTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS tamsora_datapersistence tamsora_postgres_module EXPORT TamsoraTargets
        LIBRARY DESTINATION ${TAMSORA_MODULE_DIR} COMPONENT runtime
                NAMELINK_COMPONENT development)
install(FILES $<TARGET_OBJECTS:tamsora_hostkit_allocator>
        DESTINATION ${TAMSORA_MODULE_DIR} RENAME host_allocator.o COMPONENT development)
install(DIRECTORY include/tamsora DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(FILES docs/hosting.md docs/multi-process.md docs/datapacket.md docs/bound-parameters.md
              docs/postgres.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT development)

install(EXPORT TamsoraTargets NAMESPACE Tamsora:: DESTINATION ${TAMSORA_INSTALL_CMAKEDIR}
        COMPONENT development)
configure_package_config_file(cmake/TamsoraConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/TamsoraConfig.cmake
  INSTALL_DESTINATION ${TAMSORA_INSTALL_CMAKEDIR}
  PATH_VARS TAMSORA_HOST_ALLOCATOR_OBJECT)
# A host built against 1.x works with every 1.y module for y >= x (the major version is the ABI
# version, include/tamsora/version.h).
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TamsoraConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/TamsoraConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/TamsoraConfigVersion.cmake
        DESTINATION ${TAMSORA_INSTALL_CMAKEDIR} COMPONENT development)

# The tool's imported target comes with the tool's package, so that the development package
# alone names no file it does not hold.
if(TARGET tamsora)
  set_target_properties(tamsora PROPERTIES EXPORT_NAME tamsora)
  add_executable(Tamsora::tamsora ALIAS tamsora)
  install(TARGETS tamsora EXPORT TamsoraToolTargets
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
  install(EXPORT TamsoraToolTargets NAMESPACE Tamsora:: DESTINATION ${TAMSORA_INSTALL_CMAKEDIR}
          COMPONENT tool)
  install(FILES docs/guide.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tool)
endif()

# pkg-config: "tamsora" is the contract and its class library; "tamsora-hostkit" adds the host
# framework. Both name the module file in the variable "module" and its folder in "moduledir".
# Neither sets a language standard: the consumer compiles as C++20 or later (version.h checks).
# The files name the prefix relative to their own place, so that an install with --prefix works.
file(RELATIVE_PATH TAMSORA_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TAMSORA_PC_TO_PREFIX "${TAMSORA_PC_TO_PREFIX}")
foreach(pc tamsora tamsora-hostkit)
  configure_file(cmake/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
          COMPONENT development)
endforeach()

# Debian packages: `cpack -G DEB` in a build configured with CMAKE_INSTALL_PREFIX=/usr makes
# libtamsora<major>, libtamsora-dev and tamsora. Library dependencies of each package come from
# dpkg-shlibdeps; what the modules load at run time is declared here.
set(CPACK_PACKAGE_NAME tamsora)
set(CPACK_PACKAGE_VENDOR "Tamsora developers")
set(CPACK_PACKAGE_CONTACT "Tamsora developers <tamsora-dev@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Data-persistence module for host applications")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_COMPONENTS_ALL runtime development)
if(TARGET tamsora)
  list(APPEND CPACK_COMPONENTS_ALL tool)
endif()
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(tamsora_runtime_package libtamsora${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${tamsora_runtime_package})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The SQLite provider loads SQLCipher by the path it is configured with; the server provider
# loads libpq only when a host uses it.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libsqlcipher0")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SUGGESTS "libpq5")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "Data-persistence module libraries for host applications
The module a host application loads to reach SQLite database files (encrypted with
SQLCipher) and, through a second module, PostgreSQL servers.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtamsora-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${tamsora_runtime_package} (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "Data-persistence module: headers, host framework, API reference
The contract headers, the class library and host framework (static), the CMake and
pkg-config files and the API reference for writing hosts of the module.")
set(CPACK_DEBIAN_TOOL_PACKAGE_NAME tamsora)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION database)
# The shell's line editing and history come from libedit.
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS "${tamsora_runtime_package} (= ${PROJECT_VERSION}), libedit2")
set(CPACK_COMPONENT_TOOL_DESCRIPTION
  "Command-line tool for the data-persistence module
Runs SQL, SQL maps and database initializers of a host configuration, and imports and
exports data packets.")
include(CPack)
