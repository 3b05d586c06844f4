# The rendering benchmark: tazra-render against a plain shell script that
# runs the same command lines (bench/render.sh). Run it with
# `ninja bench_render` or call bench/render.sh directly.
add_custom_target(bench_render
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/render.sh $<TARGET_FILE:tazra-render> 10
  DEPENDS tazra-render
  USES_TERMINAL)
