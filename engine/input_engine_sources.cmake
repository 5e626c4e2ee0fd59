# Methods of the engine object that live in this folder.
list(APPEND MORVANE_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/InputCommandTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InputEdit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Buttons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Select.cpp
)
