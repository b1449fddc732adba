# ostrak_library(<target> FOLDER <folder> SOURCES <files...> LINKS <libs...>)
#
# One layer of the console: the sources of one folder, listed one by one. Its headers are
# included as "<folder>/Header.h" through an include root of its own that holds exactly
# the headers listed here; a target sees the roots of the libraries it links and no
# others. So a source that includes a folder its library does not link (a core folder
# reaching up to the window, say) does not compile: the build keeps the dependency table
# of the README.
function(ostrak_library name)
  cmake_parse_arguments(L "" "FOLDER" "SOURCES;LINKS" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/include-roots/${name})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${L_FOLDER})
  foreach(src ${L_SOURCES})
    if(src MATCHES "\\.h$")
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${src} ${root}/${L_FOLDER}/${src} SYMBOLIC)
    endif()
  endforeach()
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${root})
  target_link_libraries(${name} PUBLIC ${L_LINKS})
endfunction()
