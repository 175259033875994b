# zyn_shared_twin(<static library> <name>): a shared library of the same
# objects with the same usage requirements, for the tests. A program links
# the static library; a hundred test programs linking one shared copy keep
# the build folder (and a sanitizer build, where the code is several times
# larger) from holding a copy in each.
function(zyn_shared_twin static name)
  add_library(${name} SHARED $<TARGET_OBJECTS:${static}>)
  target_include_directories(${name} PUBLIC $<TARGET_PROPERTY:${static},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(${name} PUBLIC $<TARGET_PROPERTY:${static},INTERFACE_COMPILE_DEFINITIONS>)
  get_target_property(libs ${static} LINK_LIBRARIES)
  if(libs)
    target_link_libraries(${name} PUBLIC ${libs})
  endif()
endfunction()
