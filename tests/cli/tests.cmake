# tazra-render as a script runs it, with the real ImageMagick: every option
# and error exit, what stands at the output path, stop signals, texts that
# cannot become the logo, batches in parallel, sheets and icon sets, and the
# fonts the logo is drawn in. sig_default starts a command with the stop
# signals at their defaults, as a terminal does.
add_executable(sig_default ${PROJECT_SOURCE_DIR}/tests/lib/sig_default.cpp)
foreach(area options outputs stops texts batch sheet icons)
  add_test(NAME tazra_render_${area}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/test_${area}.sh $<TARGET_FILE:tazra-render> $<TARGET_FILE:sig_default>)
endforeach()
add_test(NAME tazra_render_fonts
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/test_fonts.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:tazra-render>)
