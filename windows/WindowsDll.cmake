# How the 32-bit Windows DLLs are made: measqelm_windows_dll(target NAME),
# called where the target is defined, turns it into NAME.dll.
find_program(MEASQELM_DLLTOOL NAMES ${CMAKE_DLLTOOL} i686-w64-mingw32-dlltool REQUIRED)

# The library throws and catches nothing. Without exception support the
# DLLs need no part of the C++ runtime: no unwinder, no personality routine,
# and no emergency exception pool, which libstdc++ would set up (allocating)
# whenever the DLL is loaded.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions>)

# Both DLLs and the test programs land in one folder, where the loader finds
# FILEQELM.dll beside MEASQELM.dll and both beside the programs.
set(MEASQELM_DLL_DIR ${PROJECT_BINARY_DIR}/bin)

# The DLL exports exactly the decorated names of windows/NAME.def. dlltool
# turns that file into the export table (a .exp object, which the linker
# takes instead of building a table of its own) and into the import
# library. The linker alone would export the sources' dllexport names
# without their leading underscore (e_log@4), and import them by that name.
# For the import library the names are taken as they stand
# (--no-leading-underscore), so that the compiler's reference to an import,
# __imp__e_log@4, finds the one that imports _e_log@4. The compiler's
# runtime is linked in, so no runtime DLL has to go along.
function(measqelm_windows_dll target name)
  set(def ${PROJECT_SOURCE_DIR}/windows/${name}.def)
  set(exp ${CMAKE_CURRENT_BINARY_DIR}/${name}.exp)
  add_custom_command(OUTPUT ${exp}
    COMMAND ${MEASQELM_DLLTOOL} --input-def ${def} --dllname ${name}.dll --output-exp ${exp}
    DEPENDS ${def}
    VERBATIM)
  target_sources(${target} PRIVATE ${exp})
  target_link_options(${target} PRIVATE ${exp} -static-libgcc -static-libstdc++)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${name} PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${MEASQELM_DLL_DIR})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${MEASQELM_DLLTOOL} --input-def ${def} --dllname ${name}.dll --no-leading-underscore
      --output-lib $<TARGET_LINKER_FILE:${target}>
    VERBATIM)
endfunction()
