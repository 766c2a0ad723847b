// Another program beside the test's: writes the board's record through UserBoardStates.
//   morvane-boardstate-probe FOLDER COM STATUS PROGRAM   one record
//   morvane-boardstate-probe FOLDER COM flip COUNT       COUNT records as fast as it can,
//       5 by "morvane" and 10 by "morvane-ctl" in turn, for a reader that must never see
//       a part of one

#include "device/userboardstates.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() != 4)
        return 2;
    const qint16 com = args.at(1).toShort();
    if (args.at(2) == QLatin1String("flip")) {
        UserBoardStates morvane(QStringLiteral("morvane"), args.at(0));
        UserBoardStates ctl(QStringLiteral("morvane-ctl"), args.at(0));
        const int count = args.at(3).toInt();
        for (int i = 0; i < count; ++i) {
            if (i % 2 == 0)
                morvane.record(com, 5);
            else
                ctl.record(com, 10);
        }
        return 0;
    }
    UserBoardStates states(args.at(3), args.at(0));
    if (states.folder().isEmpty())
        return 1;
    states.record(com, args.at(2).toShort());
    return 0;
}
