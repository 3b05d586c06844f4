add_test(NAME startup COMMAND ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/test_startup.sh
         ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
