# quorvel_page_library(<target> <folder> [DEPENDS <step>...]): a static library that carries every
# file of <folder> inside the binary; app/page_files.hpp reads them. The list of files is taken
# from the folder at each build (after <step>s, which write it), never written down here.
function(quorvel_page_library target folder)
  cmake_parse_arguments(PARSE_ARGV 2 page "" "" "DEPENDS")
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/${target}_files.cpp")
  # Runs at every build; the source is rewritten (and the library rebuilt) only when a file changed.
  add_custom_target(${target}_list
    COMMAND "${CMAKE_COMMAND}" -DFOLDER=${folder} -DTARGET=${target} -DOUTPUT=${generated}
            -P "${PROJECT_SOURCE_DIR}/cmake/page_files.cmake"
    BYPRODUCTS "${generated}"
    DEPENDS ${page_DEPENDS}
    COMMENT "Listing the page's files in ${folder}"
    VERBATIM)
  add_library(${target} STATIC "${generated}")
  add_dependencies(${target} ${target}_list)
  set_target_properties(${target} PROPERTIES QUORVEL_PAGE_FOLDER "${folder}")
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
endfunction()

# The application's page: the built interface when ui/ exists, else the shell's own test page.
function(quorvel_app_page target)
  set(ui "${PROJECT_SOURCE_DIR}/ui")
  if(EXISTS "${ui}/package.json")
    # Sources under src/ and the build's own files at the top; node_modules is never walked.
    file(GLOB_RECURSE ui_sources CONFIGURE_DEPENDS "${ui}/src/*")
    file(GLOB ui_top CONFIGURE_DEPENDS "${ui}/*.html" "${ui}/*.json" "${ui}/*.ts" "${ui}/*.mjs" "${ui}/*.js" "${ui}/*.cjs")
    list(APPEND ui_sources ${ui_top})
    # The build rewrites dist/ whole; the stamp says when it last did.
    set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}_built.stamp")
    add_custom_command(OUTPUT "${stamp}"
      COMMAND npm run build --silent
      COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
      WORKING_DIRECTORY "${ui}"
      DEPENDS ${ui_sources}
      COMMENT "Building the page in ui/")
    quorvel_page_library(${target} "${ui}/dist" DEPENDS "${stamp}")
  else()
    quorvel_page_library(${target} "${PROJECT_SOURCE_DIR}/tests/app/fixtures/page")
  endif()
endfunction()
