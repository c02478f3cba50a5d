# corvane_native_plugin(<name> SOURCES <file>... [RESOURCE <type> <name> <file>]...)
# A plug-in library: the plug-in side linked in whole and hidden, only the two entries exported,
# each RESOURCE file embedded as a module resource of that type and name.
function(corvane_native_plugin target)
  cmake_parse_arguments(A "" "" "SOURCES;RESOURCE" ${ARGN})
  set(generated "")
  list(LENGTH A_RESOURCE count)
  math(EXPR odd "${count} % 3")
  if(NOT odd EQUAL 0)
    message(FATAL_ERROR "corvane_native_plugin(${target}): RESOURCE takes <type> <name> <file>")
  endif()
  while(A_RESOURCE)
    list(POP_FRONT A_RESOURCE rtype rname rfile)
    get_filename_component(rfile ${rfile} ABSOLUTE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${rfile})
    file(READ ${rfile} hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${rtype}_${rname}.cpp)
    file(CONFIGURE OUTPUT ${out} CONTENT "// Generated from ${rfile}.
#include \"shared/native/NativeResources.h\"
namespace {
const unsigned char kBytes[] = {${bytes} 0};
const TNativeResourceRegistrar kResource(\"${rtype}\", \"${rname}\", kBytes, sizeof kBytes - 1);
}  // namespace
" @ONLY)
    list(APPEND generated ${out})
  endwhile()
  set(map ${CMAKE_SOURCE_DIR}/src/shared/native/NativePlugin.map)
  add_library(${target} SHARED ${A_SOURCES} ${generated})
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,corvane_native>")
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
                        LINK_DEPENDS ${map})
  target_link_options(${target} PRIVATE "LINKER:--version-script=${map}" "LINKER:--no-undefined")
endfunction()
