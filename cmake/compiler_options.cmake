# One place for compiler options, so every target builds the same way.
option(TIDEBELL_SANITIZE "Build with address and undefined-behaviour sanitizers" OFF)
option(TIDEBELL_WERROR "Treat compiler warnings as errors" OFF)
option(TIDEBELL_MOLD "Link with mold when it is installed" OFF)
option(TIDEBELL_SMALL_TREE "Keep the build tree small: thin archives, compressed debug sections" OFF)
option(TIDEBELL_COMPILER_HEAP "Let g++ grow its heap instead of collecting garbage while compiling" OFF)
# Options for the tests' own code only (the test executables, their support libraries and the
# fake services), given after the build's own. CI compiles the program unoptimised with both
# sanitizers (optimising under them doubles a cold build) and the test code without the
# undefined-behaviour checks: most of the compile time otherwise goes to instrumenting test bodies.
set(TIDEBELL_TEST_COMPILE_OPTIONS "" CACHE STRING "Compile options for the tests' own code")

# ccache, when installed. Precompiled headers are only served from the cache with these
# sloppiness settings (ccache cannot see macros or time stamps through a .gch), so the launcher
# sets them for every compile instead of relying on each machine's ccache.conf.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND
   (NOT CMAKE_CXX_COMPILER_LAUNCHER OR CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache$"))
  set(TIDEBELL_CCACHE_LAUNCHER
    env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${TIDEBELL_CCACHE_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${TIDEBELL_CCACHE_LAUNCHER})
endif()

if(TIDEBELL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# The test executables are large (the window tests carry the whole program): mold links them in
# a fraction of the time the default linker takes.
if(TIDEBELL_MOLD)
  find_program(MOLD_PROGRAM mold)
  if(MOLD_PROGRAM)
    add_link_options(-fuse-ld=mold)
  else()
    message(STATUS "mold not found: linking with the default linker")
  endif()
endif()

# A sanitized build tree with line tables is several gigabytes, and a CI machine may have little
# disk free: libraries become thin archives (the objects are not copied into them), executables
# keep their debug sections compressed, and the compiler pipes its stages instead of writing
# temporary assembly files (a unity batch's can be hundreds of megabytes) to /tmp.
if(TIDEBELL_SMALL_TREE)
  add_compile_options(-pipe)
  foreach(lang C CXX)
    set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
  endforeach()
  add_link_options(LINKER:--compress-debug-sections=zlib)
endif()

# g++ collects its own garbage each time its heap grows by a share of its size, which costs a
# tenth of the compile time of a unity batch at -O0. On a build machine with memory to spare the
# collector only runs once a compile holds 8 GB: the largest batch of 32 files then peaks at
# about 2.5 GB, and CI runs two at a time.
if(TIDEBELL_COMPILER_HEAP AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(--param=ggc-min-expand=1000 --param=ggc-min-heapsize=8388608)
endif()

function(tidebell_apply_test_options target)
  tidebell_apply_options(${target})
  target_compile_options(${target} PRIVATE ${TIDEBELL_TEST_COMPILE_OPTIONS})
endfunction()

# g++ 12's optimiser warns about std::string and std::optional code inlined from the standard
# library that cannot happen ("literal" + string, an optional's destructor); g++ 13 no longer does.
set(TIDEBELL_GCC12_FALSE_POSITIVES)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  set(TIDEBELL_GCC12_FALSE_POSITIVES -Wno-restrict -Wno-stringop-overflow -Wno-array-bounds
    -Wno-maybe-uninitialized)
endif()

function(tidebell_apply_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers
    ${TIDEBELL_GCC12_FALSE_POSITIVES})
  if(TIDEBELL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
