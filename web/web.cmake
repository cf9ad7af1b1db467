# Builds the front end (web/dist) with npm as part of the CMake build. The target `tivoro_web`
# is what anything embedding or serving web/dist depends on.
if(TIVORO_BUILD_WEB)
  find_program(TIVORO_NPM npm REQUIRED)
  set(TIVORO_WEB_DIR ${CMAKE_CURRENT_LIST_DIR})
  set(TIVORO_WEB_DIST ${TIVORO_WEB_DIR}/dist CACHE INTERNAL "The built front end")
  file(GLOB_RECURSE TIVORO_WEB_SOURCES CONFIGURE_DEPENDS
    ${TIVORO_WEB_DIR}/src/*.ts ${TIVORO_WEB_DIR}/src/*.tsx ${TIVORO_WEB_DIR}/src/*.css
    ${TIVORO_WEB_DIR}/public/*)
  list(FILTER TIVORO_WEB_SOURCES EXCLUDE REGEX "\\.test\\.tsx?$")
  add_custom_command(
    OUTPUT ${TIVORO_WEB_DIST}/index.html
    COMMAND ${TIVORO_NPM} run --silent build
    WORKING_DIRECTORY ${TIVORO_WEB_DIR}
    DEPENDS ${TIVORO_WEB_SOURCES} ${TIVORO_WEB_DIR}/index.html ${TIVORO_WEB_DIR}/package-lock.json
            ${TIVORO_WEB_DIR}/vite.config.ts
    COMMENT "Building the front end (web/dist)"
    VERBATIM)
  add_custom_target(tivoro_web ALL DEPENDS ${TIVORO_WEB_DIST}/index.html)
endif()
