# morvaned's bridge to an MQTT broker and Home Assistant, a library of its own on the core,
# so its logic is tested against a fake broker and a real one. libmosquitto (Debian's
# libmosquitto-dev) through its C API. On Windows MORVANE_MQTT is off unless a static
# libmosquitto is named by MORVANE_MOSQUITTO_DIR (scripts/build-windows.sh builds one from
# Debian's source package); without it the bridge's logic is built without a client
# (mqttclient_none.cpp), so the options and settings read the same and a broker asked for
# is refused.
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
    if(WIN32)
        set(MORVANE_MOSQUITTO_DIR "" CACHE PATH "A static libmosquitto: include/ and lib/libmosquitto.a (scripts/build-windows.sh)")
        if(NOT EXISTS "${MORVANE_MOSQUITTO_DIR}/lib/libmosquitto.a")
            message(FATAL_ERROR "MORVANE_MQTT on Windows needs MORVANE_MOSQUITTO_DIR, which scripts/build-windows.sh makes")
        endif()
        add_library(morvane_mosquitto STATIC IMPORTED GLOBAL)
        set_target_properties(morvane_mosquitto PROPERTIES
            IMPORTED_LOCATION ${MORVANE_MOSQUITTO_DIR}/lib/libmosquitto.a
            INTERFACE_INCLUDE_DIRECTORIES ${MORVANE_MOSQUITTO_DIR}/include
            INTERFACE_COMPILE_DEFINITIONS LIBMOSQUITTO_STATIC
            INTERFACE_LINK_LIBRARIES ws2_32)
    else()
        find_package(PkgConfig REQUIRED)
        pkg_check_modules(MOSQUITTO REQUIRED IMPORTED_TARGET GLOBAL libmosquitto)
        add_library(morvane_mosquitto INTERFACE)
        target_link_libraries(morvane_mosquitto INTERFACE PkgConfig::MOSQUITTO)
    endif()
    target_sources(morvane_mqtt PRIVATE
        ${CMAKE_CURRENT_LIST_DIR}/mqttmosquitto.h ${CMAKE_CURRENT_LIST_DIR}/mqttmosquitto.cpp
        ${CMAKE_CURRENT_LIST_DIR}/mqttclient_mosquitto.cpp)
    target_link_libraries(morvane_mqtt PRIVATE morvane_mosquitto)
else()
    target_sources(morvane_mqtt PRIVATE ${CMAKE_CURRENT_LIST_DIR}/mqttclient_none.cpp)
endif()
target_include_directories(morvane_mqtt PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(morvane_mqtt
    PUBLIC morvane_core
    PRIVATE morvane_options)
