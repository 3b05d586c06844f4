# The toolkit's start-up binding against opening the libraries and
# initialising GTK alone, both measured in the same run. Run it with
# `ninja bench_toolkit` (it starts a private X server).
add_executable(kov_bench_bind ${CMAKE_CURRENT_SOURCE_DIR}/kov_bind.cpp)
target_link_libraries(kov_bench_bind PRIVATE tazra_kov)
add_custom_target(bench_toolkit
  COMMAND ${PROJECT_SOURCE_DIR}/tests/lib/with-xvfb $<TARGET_FILE:kov_bench_bind> 20
  DEPENDS kov_bench_bind
  USES_TERMINAL)
