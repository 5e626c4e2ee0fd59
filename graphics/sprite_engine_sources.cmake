# Methods of the engine object that live in this folder.
list(APPEND MORVANE_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/SpriteCommandTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EffectFrames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Effects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SpriteCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DrawCommands.cpp
)
