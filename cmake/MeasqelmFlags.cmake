# Compiler flags every target of the project shares. The numbers are
# specified to the last bit: no fast-math, no fused multiply-add, and SSE2
# doubles rather than x87 extended precision on 32-bit x86.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_library(measqelm_flags INTERFACE)
target_compile_options(measqelm_flags INTERFACE
  -ffp-contract=off -fno-fast-math
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  $<$<BOOL:${MEASQELM_WERROR}>:-Werror>)

# Emscripten's toolchain reports its processor as "x86", but WebAssembly
# has IEEE doubles of its own and em++ rejects the x86 flags.
if(NOT EMSCRIPTEN AND
   (CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$" OR
    (CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "86")))
  target_compile_options(measqelm_flags INTERFACE -msse2 -mfpmath=sse)
endif()

# The trace-level library reports an unreadable file by an exception, which
# Emscripten only catches when asked to. The vector types of the sums lower
# to WebAssembly's 128-bit SIMD, which every current browser and node run.
if(EMSCRIPTEN)
  target_compile_options(measqelm_flags INTERFACE -fexceptions -msimd128)
  target_link_options(measqelm_flags INTERFACE -fexceptions)
endif()
