# The fuzz targets (fuzz/) are built beside this tree with clang and each runs for a bounded time
# among the tests. Off, or without clang 16 or later, only the deterministic tests run.
option(QUORVEL_FUZZ "Build the fuzz targets with clang and run each among the tests" ON)
set(QUORVEL_FUZZ_SECONDS 30 CACHE STRING "How long each fuzz target runs among the tests")
if(NOT QUORVEL_FUZZ)
  return()
endif()

find_program(QUORVEL_FUZZ_CXX NAMES clang++-19 clang++-18 clang++-17 clang++-16)
if(NOT QUORVEL_FUZZ_CXX)
  message(STATUS "Fuzz targets skipped: no clang 16 or later (scripts/install-deps.sh installs clang-19)")
  return()
endif()
# A crash report names its frames only with a symbolizer; the one of the same LLVM is best.
file(REAL_PATH "${QUORVEL_FUZZ_CXX}" fuzz_cxx_real)
get_filename_component(fuzz_llvm_bin "${fuzz_cxx_real}" DIRECTORY)
find_program(QUORVEL_FUZZ_SYMBOLIZER NAMES llvm-symbolizer HINTS "${fuzz_llvm_bin}")
set(fuzz_environment "")
if(QUORVEL_FUZZ_SYMBOLIZER)
  set(fuzz_environment "ASAN_SYMBOLIZER_PATH=${QUORVEL_FUZZ_SYMBOLIZER}")
endif()

include(ExternalProject)
set(fuzz_dir "${PROJECT_BINARY_DIR}/fuzz")
ExternalProject_Add(quorvel_fuzz
  SOURCE_DIR "${PROJECT_SOURCE_DIR}/fuzz"
  BINARY_DIR "${fuzz_dir}"
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${QUORVEL_FUZZ_CXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")

math(EXPR fuzz_timeout "${QUORVEL_FUZZ_SECONDS} + 120")
foreach(target crdt_update command_args front_matter web_vault)
  add_test(NAME fuzz.${target}
           COMMAND "${PROJECT_SOURCE_DIR}/fuzz/run-target.sh" "${fuzz_dir}/fuzz_${target}" ${QUORVEL_FUZZ_SECONDS}
                   "${PROJECT_SOURCE_DIR}/fuzz/corpus/${target}")
  set_tests_properties(fuzz.${target} PROPERTIES TIMEOUT ${fuzz_timeout} ENVIRONMENT "${fuzz_environment}")
endforeach()
