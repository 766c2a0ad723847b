#pragma once

#include <QString>

#include <array>

namespace Ctl {

// The board's report as JSON fields, "status":5,"LED1":1,... for --json's objects.
QString stateFields(qint16 value);
// The line of states, "LED1=1 LED2=0 LED3=1 LED4=0\n", or with json the object.
QString statesText(qint16 value, bool json);

// The outputs' names as comments after the states, "# LED2 = Pompa\n" for each one named,
// which a shell's eval passes over; empty without names.
QString nameComments(const std::array<QString, 4> &names);
// The same as a JSON field, ,"names":{"LED2":"Pompa"}, with its leading comma; empty
// without names, so that the object stays as it was.
QString nameField(const std::array<QString, 4> &names);

} // namespace Ctl
