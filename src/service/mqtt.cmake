# morvaned's bridge to an MQTT broker and Home Assistant, a library of its own on the core,
# so its logic is tested against a fake broker and a real one. libmosquitto (Debian's
# libmosquitto-dev) through its C API; there is none in the Windows build.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MOSQUITTO REQUIRED IMPORTED_TARGET libmosquitto)

add_library(morvane_mqtt STATIC
    ${CMAKE_CURRENT_LIST_DIR}/mqttbroker.h
    ${CMAKE_CURRENT_LIST_DIR}/mqttswitcher.h
    ${CMAKE_CURRENT_LIST_DIR}/mqttbridge.h ${CMAKE_CURRENT_LIST_DIR}/mqttbridge.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mqttconfig.h ${CMAKE_CURRENT_LIST_DIR}/mqttconfig.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mqttpassword_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mqttmosquitto.h ${CMAKE_CURRENT_LIST_DIR}/mqttmosquitto.cpp
)
target_include_directories(morvane_mqtt PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(morvane_mqtt
    PUBLIC morvane_core
    PRIVATE PkgConfig::MOSQUITTO morvane_options)
