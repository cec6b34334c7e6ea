# One interface target carries the language level, warnings, Qt strictness
# and sanitizer flags; every project target links it.
add_library(tickwell_common INTERFACE)
target_compile_features(tickwell_common INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(tickwell_common INTERFACE -Wall -Wextra)
target_compile_definitions(tickwell_common INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_USE_QSTRINGBUILDER)

if(TICKWELL_FUZZ AND (TICKWELL_TSAN OR TICKWELL_ASAN))
  message(FATAL_ERROR "The fuzz build brings its own sanitizers")
endif()
if(TICKWELL_TSAN AND TICKWELL_ASAN)
  message(FATAL_ERROR "ThreadSanitizer and AddressSanitizer cannot be combined")
endif()
if(TICKWELL_TSAN)
  target_compile_options(tickwell_common INTERFACE -fsanitize=thread -g -fno-omit-frame-pointer)
  target_link_options(tickwell_common INTERFACE -fsanitize=thread)
endif()
if(TICKWELL_ASAN)
  target_compile_options(tickwell_common INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -g -fno-omit-frame-pointer)
  target_link_options(tickwell_common INTERFACE -fsanitize=address,undefined)
endif()
if(TICKWELL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TICKWELL_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  # Everything is instrumented for coverage; only the fuzz targets link the
  # fuzzer's main. Undefined behaviour stops the run like a crash.
  target_compile_options(tickwell_common INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -g
    -fno-omit-frame-pointer)
  target_link_options(tickwell_common INTERFACE -fsanitize=address,undefined)
endif()
