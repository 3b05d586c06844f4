# The application: the main window, Create, Save and Exit.

# in-process tests
# The real window built in the test program, as start-up builds it, on the
# real GTK under a private X server, with the real ImageMagick. The window
# tests run at two screen resolutions, so that every place and size is seen
# scaled.
set(APP_SOURCES ${PROJECT_SOURCE_DIR}/app/app_toolkit.cpp ${PROJECT_SOURCE_DIR}/app/app_window.cpp
                ${PROJECT_SOURCE_DIR}/app/app_create.cpp ${PROJECT_SOURCE_DIR}/app/app_save.cpp)
foreach(area window)
  tazra_gtest(app_${area}_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_${area}.cpp ${APP_SOURCES}
              LIBS tazra_pipeline tazra_kov XVFB)
  target_include_directories(app_${area}_tests PRIVATE ${PROJECT_SOURCE_DIR}/app ${PROJECT_SOURCE_DIR}/tests/toolkit)
  set_tests_properties(app_${area}_tests PROPERTIES TIMEOUT 300)
endforeach()
add_test(NAME app_window_tests_dpi_144 COMMAND ${TAZRA_WITH_XVFB} $<TARGET_FILE:app_window_tests>)
set_tests_properties(app_window_tests_dpi_144 PROPERTIES WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
                     ENVIRONMENT "TAZRA_XVFB_ARGS=-dpi 144" TIMEOUT 300)
# end of the in-process tests
