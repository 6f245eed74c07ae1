# The program's version is the project version. The staged settings file carries it as backend_version,
# which the About box, --version and the result file names show; a release may choose another text.
set(QELVORA_BACKEND_VERSION "Qelvora ${PROJECT_VERSION}" CACHE STRING "backend_version of the staged settings file")
configure_file(${CMAKE_SOURCE_DIR}/packaging/env.in ${QELVORA_STAGE_DIR}/app/core/.env @ONLY)
