#pragma once

class MessageBoxes;
class SerialPort;
class SettingsStore;

struct Restored
{
    // False when the port refused the saved settings string; start-up then stops there,
    // after its warning, and the port number is not restored either.
    bool settings = true;
};

// Restores the saved settings string and port number into the port, warning about what
// the port refuses.
Restored restoreSavedPort(SerialPort &port, const SettingsStore &store, MessageBoxes &boxes);
