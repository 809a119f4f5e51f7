set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# Floating-point results decide coded bytes, so no multiplication may be fused with an addition.
add_compile_options(-Wall -Wextra -ffp-contract=off)

if(MP4ENC_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()

if(MP4ENC_CHECK_WAITS)
  add_compile_definitions(MP4ENC_CHECK_WAITS=1)
endif()

if(MP4ENC_PHASE_TIMES)
  add_compile_definitions(MP4ENC_PHASE_TIMES=1)
endif()

if(MP4ENC_SANITIZERS)
  add_compile_options(-fsanitize=${MP4ENC_SANITIZERS} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${MP4ENC_SANITIZERS})
endif()
