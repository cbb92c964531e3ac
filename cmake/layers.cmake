# Layers the build enforces. A library sees the headers of its own folder and of the libraries
# it links, nothing else: each library gets an include root of its own in the build folder,
# holding links to the folders it shows, and hands it on to what links it. A source that
# includes a header of a layer its library does not link fails to build. Test and benchmark
# programs cross components and see the whole source tree (add_zb_test, add_zb_bench).

# zb_headers(target path...) shows the folders or single headers `path...` (relative to the
# source root) to `target` and to everything that links it.
function(zb_headers target)
  if(NOT TARGET ${target})
    return()
  endif()
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  foreach(path IN LISTS ARGN)
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT EXISTS ${root}/${path})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
    endif()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

add_library(platform_status INTERFACE)
zb_headers(platform_status platform/status.h)
foreach(lib platform_files platform_dbf)
  target_link_libraries(${lib} PUBLIC platform_status)
endforeach()

zb_headers(platform_process platform/process)
zb_headers(platform_console platform/console)
zb_headers(platform_files platform/files)
zb_headers(platform_codepage platform/codepage)
zb_headers(platform_dbf platform/dbf)
zb_headers(platform_sockets platform/sockets)
zb_headers(platform_threads platform/threads)
zb_headers(platform_gui platform/gui)
zb_headers(zb_core framework/core)
zb_headers(zb_errors framework/errors)
zb_headers(zb_data framework/data)
zb_headers(zb_comm framework/comm)
zb_headers(zb_tcp framework/comm/tcp)
zb_headers(zb_objects framework/objects)
zb_headers(zb_system framework/system)
zb_headers(zb framework/framework.h framework/framework_test_support.h)
add_library(tools_command_line INTERFACE)
zb_headers(tools_command_line tools/command_line.h)
foreach(tool zbsh zb-gateway lomvar-convert words-train words-eval)
  if(TARGET ${tool})
    target_link_libraries(${tool} PRIVATE tools_command_line)
  endif()
endforeach()
zb_headers(zbsh_lib tools/zbsh)
zb_headers(zb_gateway_lib tools/gateway)
zb_headers(lomvar_core app)
zb_headers(lomvar_words words)
zb_headers(lomvar_ime ime/ibus)
zb_headers(words_train tools/words-train)
zb_headers(lomvar_xsession tests/gui)
zb_headers(table_bytes tests/sharedfile)

# The check: a data-model source that includes a communication header does not build, one that
# includes core and data headers does.
if(BUILD_TESTING)
  foreach(check data_includes_core data_includes_comm)
    add_library(layer_check_${check} OBJECT EXCLUDE_FROM_ALL
                ${CMAKE_SOURCE_DIR}/tests/layers/${check}.cpp)
    target_link_libraries(layer_check_${check} PRIVATE zb_data)
    add_test(NAME layers.${check}
             COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target layer_check_${check})
    set_tests_properties(layers.${check} PROPERTIES RESOURCE_LOCK build_folder)
  endforeach()
  set_tests_properties(layers.data_includes_core PROPERTIES
    FAIL_REGULAR_EXPRESSION "error")
  set_tests_properties(layers.data_includes_comm PROPERTIES
    PASS_REGULAR_EXPRESSION "framework/comm/vetos.h: No such file|'framework/comm/vetos.h' file not found")
endif()
