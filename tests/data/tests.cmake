# Data files: the six files in data/ are what the program expects of them,
# and the checker itself notices spoilt files.
add_test(NAME data_files COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check-data.sh ${PROJECT_SOURCE_DIR})
add_test(NAME data_checker_faults
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check-data-faults.sh ${PROJECT_SOURCE_DIR})
