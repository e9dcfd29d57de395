# The delay proxy between a client and a server, a library of its own for the
# server tests and the bench alike, whichever of them is built.
include_guard(GLOBAL)
add_library(avto_delay_proxy STATIC ${CMAKE_CURRENT_LIST_DIR}/delay_proxy.cpp)
target_include_directories(avto_delay_proxy PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(avto_delay_proxy PRIVATE avto_files)
