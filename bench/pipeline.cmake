# The rendering benchmark: tazra-render's default logo against the one
# convert that makes the same pixels (bench/render.sh; bench/run runs it
# with the rest). Run it alone with `ninja bench_render`.
add_custom_target(bench_render
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/render.sh -r 15 $<TARGET_FILE:tazra-render> Tazra
  DEPENDS tazra-render
  USES_TERMINAL)
