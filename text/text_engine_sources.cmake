# Methods of the engine object that live in this folder.
list(APPEND MORVANE_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/TextCommandTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextDisplay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GlyphRender.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Ruby.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextCommands.cpp
)
