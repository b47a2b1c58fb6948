set(ORV_FUZZ_TARGETS fuzz_ini fuzz_soundfile)
set(ORV_FUZZ_fuzz_ini_SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_ini.cpp)
set(ORV_FUZZ_fuzz_ini_LIBS orv_platform)
set(ORV_FUZZ_fuzz_soundfile_SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_soundfile.cpp
  ${PROJECT_SOURCE_DIR}/tools/SoundFileReader.cpp)
set(ORV_FUZZ_fuzz_soundfile_LIBS orv_platform orv_analysis)
set(ORV_FUZZ_fuzz_soundfile_INCLUDES ${PROJECT_SOURCE_DIR}/tools)
