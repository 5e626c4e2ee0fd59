# Methods of the engine object that live in this folder.
list(APPEND MORVANE_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ImageCommandTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TaggedImage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageLoading.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Compositor.cpp
)
