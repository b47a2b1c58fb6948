set(ORV_FUZZ_TARGETS fuzz_ini)
set(ORV_FUZZ_fuzz_ini_SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_ini.cpp)
set(ORV_FUZZ_fuzz_ini_LIBS orv_platform)
