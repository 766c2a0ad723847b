#pragma once

#include "device/boardstate.h"

#include <QHash>
#include <QString>

class QFileSystemWatcher;
class QTimer;

// The user's one record of the board's answers: a small file per Com port ("COM3") and
// per commanded output ("COM3.L2") in a folder of the user's own that goes with the
// session (see userFolder()), so a record never outlives a board that may have been
// powered off meanwhile. Each file is written whole beside the old one and renamed over
// it; each read is bounded and checked, and a file that is not the user's own, is reached
// through a link, is too large or does not parse reads as no record.
class UserBoardStates : public BoardStates
{
    Q_OBJECT
public:
    // program: who records, "morvane", "morvane-ctl" or "morvaned".
    explicit UserBoardStates(const QString &program, QObject *parent = nullptr);
    // The record kept in folder, which must be the user's own and closed to everyone else
    // (mode 0700); for tests.
    UserBoardStates(const QString &program, const QString &folder, QObject *parent = nullptr);
    ~UserBoardStates() override;

    BoardState state(qint16 com) const override;
    void record(qint16 com, qint16 status) override;
    QDateTime lastCommand(qint16 com, int output) const override;
    void recordCommand(qint16 com, int output) override;

    // Where the record is kept; empty when no safe folder was found, and then nothing is
    // recorded and every state is empty.
    QString folder() const { return m_folder; }

    // The folder the user's programs share, made if needed: "morvane" in
    // $XDG_RUNTIME_DIR, else in /run/user/<uid>, each taken only when it is the user's own
    // with mode 0700 (under su the variable may still name the other user's); else
    // /tmp/morvane-<uid>, made with mode 0700 and taken only when it is still the user's
    // own and private. On Windows a folder in the user's local application data. Empty
    // when none is safe.
    static QString userFolder();

    // The largest record file read; a larger one reads as no record.
    static constexpr int fileLimit = 4096;

protected:
    // The folder is watched only once someone listens to changed(): morvane-ctl never
    // does, and pays nothing for it.
    void connectNotify(const QMetaMethod &signal) override;

private:
    void watch();
    void folderChanged();
    // Tells changed(com) when state differs from what was told last.
    void note(const BoardState &state);

    QString m_program;
    QString m_folder;
    QHash<qint16, BoardState> m_told;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_poll = nullptr;  // where the folder cannot be watched
};
