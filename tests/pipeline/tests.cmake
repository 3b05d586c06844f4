# The rendering chain against the real ImageMagick (tazra-render as a user
# runs it is tested in tests/cli).
tazra_gtest(pipeline_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_render.cpp
  LIBS pipeline)
# the font cache file as the processes that read it leave it
tazra_gtest(font_cache_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_font_cache.cpp
  LIBS pipeline)
# the work directories' names, and the sweeper that reads them back
tazra_gtest(work_dirs_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_work_dirs.cpp
  LIBS pipeline)
