# The rendering chain against the real ImageMagick (tazra-render as a user
# runs it is tested in tests/cli).
tazra_gtest(pipeline_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_render.cpp
  LIBS tazra_pipeline)
