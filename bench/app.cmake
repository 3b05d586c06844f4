# The application's benchmarks, driven by bench/run: a bare GTK 2 window
# made through the toolkit layer (the start-up baseline's toolkit part) and
# the X stopwatch that times windows, drawing and Create clicks.
add_executable(bench_bare_window ${CMAKE_CURRENT_SOURCE_DIR}/bare_window.cpp)
target_link_libraries(bench_bare_window PRIVATE tazra_kov)
add_executable(bench_xwatch ${CMAKE_CURRENT_SOURCE_DIR}/xwatch.cpp)
target_link_libraries(bench_xwatch PRIVATE ${CMAKE_DL_LIBS})
