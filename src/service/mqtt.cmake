# morvaned's bridge to an MQTT broker and Home Assistant, a library of its own on the core,
# so its logic is tested against a fake broker and a real one. libmosquitto (Debian's
# libmosquitto-dev) through its C API. The Windows build has no libmosquitto (MORVANE_MQTT
# off): there the bridge's logic is built without a client (mqttclient_none.cpp), so the
# service's options and settings read the same and a broker asked for is refused.
add_library(morvane_mqtt STATIC
    ${CMAKE_CURRENT_LIST_DIR}/mqttbroker.h
    ${CMAKE_CURRENT_LIST_DIR}/mqttswitcher.h
    ${CMAKE_CURRENT_LIST_DIR}/mqttbridge.h ${CMAKE_CURRENT_LIST_DIR}/mqttbridge.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mqttconfig.h ${CMAKE_CURRENT_LIST_DIR}/mqttconfig.cpp
)
if(WIN32)
    target_sources(morvane_mqtt PRIVATE ${CMAKE_CURRENT_LIST_DIR}/mqttpassword_win.cpp)
else()
    target_sources(morvane_mqtt PRIVATE ${CMAKE_CURRENT_LIST_DIR}/mqttpassword_posix.cpp)
endif()
if(MORVANE_MQTT)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(MOSQUITTO REQUIRED IMPORTED_TARGET libmosquitto)
    target_sources(morvane_mqtt PRIVATE
        ${CMAKE_CURRENT_LIST_DIR}/mqttmosquitto.h ${CMAKE_CURRENT_LIST_DIR}/mqttmosquitto.cpp
        ${CMAKE_CURRENT_LIST_DIR}/mqttclient_mosquitto.cpp)
    target_link_libraries(morvane_mqtt PRIVATE PkgConfig::MOSQUITTO)
else()
    target_sources(morvane_mqtt PRIVATE ${CMAKE_CURRENT_LIST_DIR}/mqttclient_none.cpp)
endif()
target_include_directories(morvane_mqtt PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(morvane_mqtt
    PUBLIC morvane_core
    PRIVATE morvane_options)
