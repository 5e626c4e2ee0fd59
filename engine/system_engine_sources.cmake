# Methods of the engine object for the system menu, the lookback and the
# service commands.
list(APPEND MORVANE_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/SystemCommandTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemMenu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Lookback.cpp
)
