# Build helpers shared by every folder.

include(GoogleTest)

# Adds every direct subfolder of DIR that has a CMakeLists.txt, in name order.
# Folders own their build files, so adding a folder never edits a shared one.
function(ql_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${dir}/${child} AND EXISTS ${dir}/${child}/CMakeLists.txt
       AND NOT child MATCHES "^(build|\\.)")
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# Custom targets that the sanitizer and fuzz trees build instead of everything.
foreach(group sanitize-tests tsan-tests fuzzers)
  if(NOT TARGET ${group})
    add_custom_target(${group})
  endif()
endforeach()

# ql_add_test(NAME SOURCES a.cpp ... [LIBS x ...] [LABELS l ...] [SANITIZE] [TSAN]
#             [NO_MAIN] [ENV K=V] [TIMEOUT s])
# One GoogleTest executable registered with CTest, its cases discovered one by one.
# SANITIZE puts it into the ASan+UBSan pass, TSAN into the ThreadSanitizer pass.
function(ql_add_test name)
  cmake_parse_arguments(T "SANITIZE;TSAN;NO_MAIN" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_NO_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock ${T_LIBS})
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main GTest::gmock ${T_LIBS})
  endif()
  set(labels ${T_LABELS})
  if(T_SANITIZE)
    list(APPEND labels sanitize)
    add_dependencies(sanitize-tests ${name})
  endif()
  if(T_TSAN)
    list(APPEND labels tsan)
    add_dependencies(tsan-tests ${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # Test discovery splits list-valued properties apart, so the labels travel as one
  # word joined by "+" (ctest -L matches a part of it) and ENV takes one entry.
  string(JOIN "+" label_word ${labels})
  list(LENGTH T_ENV env_count)
  if(env_count GREATER 1)
    message(FATAL_ERROR "ql_add_test(${name}): ENV takes one VAR=value entry")
  endif()
  set(properties TIMEOUT ${T_TIMEOUT})
  if(label_word)
    list(APPEND properties LABELS ${label_word})
  endif()
  if(T_ENV)
    list(APPEND properties ENVIRONMENT ${T_ENV})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# ql_add_fuzzer(NAME SOURCES a.cpp ... [LIBS x ...]): a libFuzzer target, built only
# in the clang fuzz tree; scripts/test runs each for a few seconds.
function(ql_add_fuzzer name)
  if(NOT QL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(fuzzers ${name})
endfunction()

# ql_add_bench(NAME SOURCES a.cpp ... [LIBS x ...]): a Google Benchmark program.
function(ql_add_bench name)
  if(NOT QL_BENCH OR QL_SANITIZE OR QL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${B_LIBS})
endfunction()

find_package(GTest REQUIRED)
find_package(PkgConfig REQUIRED)
if(QL_BENCH)
  find_package(benchmark REQUIRED)
endif()

# ql_add_platform_library(NAME [LIBS x ...]): a shared library of the platform layer made
# of every src/*.cpp of the calling folder, with include/ as its public headers. Several
# people may add files to one folder without touching its build file.
function(ql_add_platform_library name)
  cmake_parse_arguments(P "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(sources)
    add_library(${name} SHARED ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} PUBLIC ${P_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${P_LIBS})
  endif()
endfunction()

find_package(Threads REQUIRED)
