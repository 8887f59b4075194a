# Folder rules, configuration, activity records, statistics and the JSON stores, over QtCore.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core)

add_library(velmora_core STATIC
    ${CMAKE_CURRENT_LIST_DIR}/JSONCoding.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OutputBehavior.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GlobList.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FolderRule.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AppConfig.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ActivityRecord.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Stats.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SkipReason.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProcessingOutcome.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RestoreError.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ByteFormat.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DataFiles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/JSONStore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SerialWorker.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StoreWriter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AppDirectories.cpp
    # Headers listed so AUTOMOC sees the Q_GADGETs.
    ${CMAKE_CURRENT_LIST_DIR}/FolderRule.h
    ${CMAKE_CURRENT_LIST_DIR}/AppConfig.h
    ${CMAKE_CURRENT_LIST_DIR}/ActivityRecord.h
    ${CMAKE_CURRENT_LIST_DIR}/Stats.h
)
set_target_properties(velmora_core PROPERTIES AUTOMOC ON)
target_link_libraries(velmora_core PUBLIC velmora_core_types velmora_fs Qt6::Core PRIVATE Threads::Threads)
target_include_directories(velmora_core PUBLIC ${PROJECT_SOURCE_DIR})
