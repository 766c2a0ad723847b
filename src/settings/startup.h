#pragma once

#include <QString>

class MessageBoxes;
class SerialPort;
class SettingsStore;

// Restores the saved settings string and port number into the port, warning about what
// the port refuses. Returns the text for the first status-bar panel, which stays empty
// when the saved settings string was refused.
QString restoreSavedPort(SerialPort &port, const SettingsStore &store, MessageBoxes &boxes);
