# Methods of the engine object that live in this folder.
list(APPEND MORVANE_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Sound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SoundCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SoundCommandTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MusicFade.cpp
)
