# Methods of the engine object that live in this folder.
list(APPEND MORVANE_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/SaveCommandTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SaveCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SaveFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SaveSerializer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SnapshotLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SaveSnapshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SaveFileOld.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EnvData.cpp
)
