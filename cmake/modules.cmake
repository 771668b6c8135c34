# orvessa_module(NAME [DEPS target...]): a static library from the *.cpp files of the
# calling folder, with src/ on the include path (headers are included as "module/x.hpp").
function(orvessa_module name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# orvessa_test_module(NAME [LIBS target...] [LABELS label...]): one GoogleTest executable
# from the *.cpp files of the calling tests/ folder, registered with CTest test by test.
# Label "threads": the tests that the ThreadSanitizer build runs (scripts/test.sh).
# The engine keeps packed weights under XDG_CACHE_HOME: tests keep theirs in the build folder.
set(ORVESSA_TEST_CACHE "XDG_CACHE_HOME=set:${CMAKE_BINARY_DIR}/test-cache")

# orvessa_test_cache(): the calling folder's add_test tests keep their packed weights there too.
function(orvessa_test_cache)
  get_property(names DIRECTORY PROPERTY TESTS)
  if(names)
    set_property(TEST ${names} APPEND PROPERTY ENVIRONMENT_MODIFICATION "${ORVESSA_TEST_CACHE}")
  endif()
endfunction()

function(orvessa_test_module name)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    ORVESSA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORVESSA_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    ORVESSA_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    ENVIRONMENT_MODIFICATION "${ORVESSA_TEST_CACHE}" LABELS "${ARG_LABELS}")
endfunction()
