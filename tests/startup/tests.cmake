# Start-up as a user runs it: the window's directories, the stage directory and its link, the information text.
add_test(NAME startup COMMAND ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/test_startup.sh
         ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
# Started where its data is not: from the user's home directory, as the
# program of the build tree and as installed by cmake --install into a
# DESTDIR (which also checks the installed tree, its desktop entry and its
# manual pages).
foreach(mode build installed)
  add_test(NAME startup_elsewhere_${mode}
           COMMAND ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/test_elsewhere.sh ${E2E_ARGS}
                   ${PROJECT_BINARY_DIR} ${mode})
  set_tests_properties(startup_elsewhere_${mode} PROPERTIES TIMEOUT 120)
endforeach()
