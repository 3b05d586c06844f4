# Faults: the real build/tazra under a private Xvfb, clicked with xdotool,
# while its disk, directories, tools and texts go wrong (see each script's
# head). They use the end-to-end harness of tests/lib (e2e.sh) and its
# arguments, E2E_ARGS of tests/CMakeLists.txt.
foreach(fault home stage texts)
  add_test(NAME faults_${fault}
           COMMAND ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/faults_${fault}.sh ${E2E_ARGS})
  set_tests_properties(faults_${fault} PROPERTIES TIMEOUT 180 LABELS faults)
endforeach()
# the stage directory planted by another user (skips without root)
add_test(NAME faults_stage_root
         COMMAND ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/faults_stage.sh ${E2E_ARGS} root)
set_tests_properties(faults_stage_root PROPERTIES TIMEOUT 180 LABELS faults)
# the disk: full disks (which skip where no file system can be mounted)
# apart from the file-size limit
foreach(part space limit)
  add_test(NAME faults_disk_${part}
           COMMAND ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/faults_disk.sh ${E2E_ARGS} ${part})
  set_tests_properties(faults_disk_${part} PROPERTIES TIMEOUT 180 LABELS faults)
endforeach()
# the programs tazra runs going wrong, one case a test
foreach(tool imagemagick hang deprecated player ended)
  add_test(NAME faults_tools_${tool}
           COMMAND ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/faults_tools.sh ${E2E_ARGS} ${tool})
  set_tests_properties(faults_tools_${tool} PROPERTIES TIMEOUT 120 LABELS faults)
endforeach()
