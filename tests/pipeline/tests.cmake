# The rendering chain against the real ImageMagick, and tazra-render as a
# user runs it.
tazra_gtest(pipeline_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_render.cpp
  LIBS tazra_pipeline)
add_test(NAME tazra_render_cli
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/test_render_cli.sh $<TARGET_FILE:tazra-render>)
add_test(NAME pipeline_fonts
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/test_fonts.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:tazra-render>)
