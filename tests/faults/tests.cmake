# Faults: the real build/tazra under a private Xvfb, clicked with xdotool,
# while its disk, directories, tools and texts go wrong (see each script's
# head). They use the end-to-end harness of tests/lib (e2e.sh, the probe
# module and x_close of tests/app).
set(FAULTS_ARGS ${PROJECT_SOURCE_DIR} $<TARGET_FILE:tazra> $<TARGET_FILE:tazra_gtk_probe> $<TARGET_FILE:x_close>)
foreach(fault disk home stage texts)
  add_test(NAME faults_${fault}
           COMMAND ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/faults_${fault}.sh ${FAULTS_ARGS})
  set_tests_properties(faults_${fault} PROPERTIES TIMEOUT 180 LABELS faults)
endforeach()
# the programs tazra runs going wrong, one case a test
foreach(tool imagemagick hang deprecated player)
  add_test(NAME faults_tools_${tool}
           COMMAND ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/faults_tools.sh ${FAULTS_ARGS} ${tool})
  set_tests_properties(faults_tools_${tool} PROPERTIES TIMEOUT 120 LABELS faults)
endforeach()
