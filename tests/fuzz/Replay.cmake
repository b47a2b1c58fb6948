# The fuzz targets' seed corpora and found crashes, replayed as ordinary tests.
include(${CMAKE_CURRENT_LIST_DIR}/Targets.cmake)
foreach(t ${ORV_FUZZ_TARGETS})
  add_executable(${t}_replay ${ORV_FUZZ_${t}_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/ReplayMain.cpp)
  target_link_libraries(${t}_replay PRIVATE ${ORV_FUZZ_${t}_LIBS} orv_warnings)
  target_include_directories(${t}_replay PRIVATE ${ORV_FUZZ_${t}_INCLUDES})
  string(REPLACE "fuzz_" "" _name ${t})
  add_test(NAME fuzz_replay.${_name}
    COMMAND ${t}_replay ${CMAKE_CURRENT_LIST_DIR}/corpus/${_name} ${CMAKE_CURRENT_LIST_DIR}/regressions/${_name})
  set_tests_properties(fuzz_replay.${_name} PROPERTIES LABELS fuzz ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endforeach()
