# Helpers shared by every module's CMakeLists.txt.

# Adds every folder below ROOT (two levels deep) that has a CMakeLists.txt of its own.
function(tivoro_add_module_dirs root)
  file(GLOB level1 LIST_DIRECTORIES true "${PROJECT_SOURCE_DIR}/${root}/*/CMakeLists.txt")
  file(GLOB level2 LIST_DIRECTORIES true "${PROJECT_SOURCE_DIR}/${root}/*/*/CMakeLists.txt")
  foreach(list_file IN LISTS level1 level2)
    get_filename_component(dir "${list_file}" DIRECTORY)
    add_subdirectory("${dir}")
  endforeach()
endfunction()

# tivoro_module(<name> [DEPS <targets>...])
# A static library `tivoro_<name>` from the *.cpp files of the calling folder (not its subfolders);
# an INTERFACE library when the folder has headers only. Includes are rooted at src/.
function(tivoro_module name)
  cmake_parse_arguments(M "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(ex IN LISTS M_EXCLUDE)
    list(REMOVE_ITEM srcs "${CMAKE_CURRENT_SOURCE_DIR}/${ex}")
  endforeach()
  if(srcs)
    add_library(tivoro_${name} STATIC ${srcs})
    target_include_directories(tivoro_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(tivoro_${name} PUBLIC ${M_DEPS})
  else()
    add_library(tivoro_${name} INTERFACE)
    target_include_directories(tivoro_${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(tivoro_${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

# tivoro_test(<name> [DEPS <targets>...])
# A GoogleTest executable `test_<name>` from the *.cpp files of the calling folder, registered with
# CTest. Tests find their fixtures through TIVORO_FIXTURES_DIR.
function(tivoro_test name)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(test_${name} ${srcs})
  target_include_directories(test_${name} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(test_${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(test_${name} PRIVATE
    TIVORO_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    TIVORO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# tivoro_bench(<name> [DEPS <targets>...]): a Google Benchmark program `bench_<name>`.
function(tivoro_bench name)
  cmake_parse_arguments(B "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(bench_${name} ${srcs})
  target_include_directories(bench_${name} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(bench_${name} PRIVATE ${B_DEPS} benchmark::benchmark)
  set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endfunction()
