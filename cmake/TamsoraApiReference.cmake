# The API reference: Doxygen over the contract headers (include/tamsora), their comments as its
# text (docs/api/header_comments.sed makes them Doxygen's), every member of every interface
# listed whether or not it has a comment. `cmake --build <dir> --target api_reference` writes
# <dir>/api-reference/html (installed with the development component when built) and the XML
# that the package check reads; any Doxygen warning fails the target.
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  return()
endif()

set(DOXYGEN_PROJECT_NAME "Tamsora")
set(DOXYGEN_PROJECT_NUMBER ${PROJECT_VERSION})
set(DOXYGEN_PROJECT_BRIEF "Contract headers of the data-persistence module")
set(DOXYGEN_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/api-reference)
set(DOXYGEN_FILE_PATTERNS *.h)
set(DOXYGEN_RECURSIVE YES)
set(DOXYGEN_FULL_PATH_NAMES YES)
set(DOXYGEN_STRIP_FROM_PATH ${PROJECT_SOURCE_DIR}/include)
set(DOXYGEN_STRIP_FROM_INC_PATH ${PROJECT_SOURCE_DIR}/include)
set(DOXYGEN_INPUT_FILTER "sed -f ${PROJECT_SOURCE_DIR}/docs/api/header_comments.sed")
set(DOXYGEN_EXTRACT_ALL YES)
set(DOXYGEN_EXTRACT_STATIC YES)
set(DOXYGEN_ENABLE_PREPROCESSING YES)
set(DOXYGEN_MACRO_EXPANSION YES)
set(DOXYGEN_EXPAND_ONLY_PREDEF YES)
# The attribute and the declaration macros (used without a semicolon) are not declarations.
set(DOXYGEN_PREDEFINED "TAMSORA_API=" "TAMSORA_ENUM(...)=" "TAMSORA_REGISTER_CLASS(...)=")
set(DOXYGEN_GENERATE_HTML YES)
set(DOXYGEN_GENERATE_XML YES)
set(DOXYGEN_HAVE_DOT NO)
set(DOXYGEN_QUIET YES)
set(DOXYGEN_WARN_AS_ERROR FAIL_ON_WARNINGS)
doxygen_add_docs(api_reference ${PROJECT_SOURCE_DIR}/include/tamsora
  COMMENT "API reference of the contract headers")
# Doxygen leaves the pages of headers that are gone: each run starts from an empty folder.
add_custom_target(api_reference_clean
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${DOXYGEN_OUTPUT_DIRECTORY}/html ${DOXYGEN_OUTPUT_DIRECTORY}/xml)
add_dependencies(api_reference api_reference_clean)
install(DIRECTORY ${DOXYGEN_OUTPUT_DIRECTORY}/html/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/api
        COMPONENT development OPTIONAL)
