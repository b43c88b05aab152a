# Installation and the CMake and pkg-config packages. What a host needs:
#   Tamsora::contract        the contract headers (include/tamsora), C++20
#   Tamsora::runtime         the class library behind them (Variant, descriptors, exceptions)
#   Tamsora::hostkit         the host framework (include/hostkit), with its global operators
#   Tamsora::datapersistence the module library itself (load it by $<TARGET_FILE:...>)
#   Tamsora::postgres        the server-database provider's module library, loaded beside it
#   Tamsora::tamsora         the command-line tool
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TAMSORA_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tamsora)
set(TAMSORA_HOST_ALLOCATOR_OBJECT ${CMAKE_INSTALL_LIBDIR}/tamsora/host_allocator.o)

set_target_properties(tamsora_contract PROPERTIES EXPORT_NAME contract)
set_target_properties(tamsora_platform PROPERTIES EXPORT_NAME platform)
set_target_properties(tamsora_runtime PROPERTIES EXPORT_NAME runtime)
set_target_properties(tamsora_hostkit PROPERTIES EXPORT_NAME hostkit)
set_target_properties(tamsora_datapersistence PROPERTIES EXPORT_NAME datapersistence)
set_target_properties(tamsora_postgres_module PROPERTIES EXPORT_NAME postgres)
set_target_properties(tamsora PROPERTIES EXPORT_NAME tamsora)

# The same names inside this build, so that a project that adds this one as a subdirectory
# writes what a project using the installed package writes.
add_library(Tamsora::contract ALIAS tamsora_contract)
add_library(Tamsora::runtime ALIAS tamsora_runtime)
add_library(Tamsora::hostkit ALIAS tamsora_hostkit)
add_library(Tamsora::datapersistence ALIAS tamsora_datapersistence)
add_library(Tamsora::postgres ALIAS tamsora_postgres_module)
add_executable(Tamsora::tamsora ALIAS tamsora)

install(TARGETS tamsora_contract tamsora_platform tamsora_runtime tamsora_hostkit
        EXPORT TamsoraTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS tamsora_datapersistence tamsora_postgres_module EXPORT TamsoraTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS tamsora EXPORT TamsoraTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES $<TARGET_OBJECTS:tamsora_hostkit_allocator>
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/tamsora RENAME host_allocator.o)
install(DIRECTORY include/tamsora DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY hostkit/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/hostkit
        FILES_MATCHING PATTERN "*.h")
install(FILES docs/hosting.md docs/guide.md docs/multi-process.md docs/datapacket.md
              docs/bound-parameters.md docs/postgres.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} OPTIONAL)

install(EXPORT TamsoraTargets NAMESPACE Tamsora:: DESTINATION ${TAMSORA_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/TamsoraConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/TamsoraConfig.cmake
  INSTALL_DESTINATION ${TAMSORA_INSTALL_CMAKEDIR}
  PATH_VARS TAMSORA_HOST_ALLOCATOR_OBJECT)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TamsoraConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/TamsoraConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/TamsoraConfigVersion.cmake
        DESTINATION ${TAMSORA_INSTALL_CMAKEDIR})

# pkg-config: "tamsora" is the contract and its class library; "tamsora-hostkit" adds the host
# framework. Both name the module file in the variable "module".
# The files name the prefix relative to their own place, so that an install with --prefix works.
file(RELATIVE_PATH TAMSORA_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TAMSORA_PC_TO_PREFIX "${TAMSORA_PC_TO_PREFIX}")
foreach(pc tamsora tamsora-hostkit)
  configure_file(cmake/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
