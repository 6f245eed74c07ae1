# Compiler settings shared by every target of the project.
add_library(qelvora_options INTERFACE)
target_compile_options(qelvora_options INTERFACE -Wall -Wextra -Wpedantic)
if(QELVORA_WERROR)
  target_compile_options(qelvora_options INTERFACE -Werror)
endif()
if(QELVORA_SANITIZE)
  target_compile_options(qelvora_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                   -fno-sanitize-recover=undefined)
  target_link_options(qelvora_options INTERFACE -fsanitize=address,undefined)
endif()
# ThreadSanitizer cannot be combined with AddressSanitizer: a build of its own, for the tests of the
# parallel calculation.
option(QELVORA_TSAN "Build with ThreadSanitizer" OFF)
if(QELVORA_TSAN)
  target_compile_options(qelvora_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(qelvora_options INTERFACE -fsanitize=thread)
endif()
target_include_directories(qelvora_options INTERFACE ${CMAKE_SOURCE_DIR}/src)

# qelvora_layer(NAME DEPS...) makes the static library of one layer from every .cpp of its folder.
function(qelvora_layer name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(qelvora_${name} STATIC ${sources})
  target_link_libraries(qelvora_${name} PUBLIC qelvora_options ${ARGN})
endfunction()
