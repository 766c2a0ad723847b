#include "device/userboardstates.h"

#include "device/userboardstates_platform.h"

#include <QFileSystemWatcher>
#include <QList>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QTimer>

namespace {

// A folder that cannot be watched is read this often, so a change is still told within a
// second.
constexpr int pollMs = 500;
// The most files of the folder looked at for a change; the folder is the user's own, and
// holds one file per Com port and output used.
constexpr int folderLimit = 256;

QString stateName(qint16 com)
{
    return QStringLiteral("COM%1").arg(com);
}

QString commandName(qint16 com, int output)
{
    return QStringLiteral("COM%1.L%2").arg(com).arg(output);
}

// The Com number a state file's name gives, or nothing for any other name.
std::optional<qint16> comOfName(const QString &name)
{
    static const QRegularExpression form(QStringLiteral("^COM(-?[1-9][0-9]{0,4})$"));
    const QRegularExpressionMatch m = form.match(name);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint16 com = m.captured(1).toShort(&ok);
    return ok ? std::optional(com) : std::nullopt;
}

QByteArray timeText(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs).toLatin1();
}

// A time as timeText() writes it, in UTC, and not before the machine started.
QDateTime parseTime(const QByteArray &text)
{
    static const QRegularExpression form(
        QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}Z$"));
    const QString s = QString::fromLatin1(text);
    if (!form.match(s).hasMatch())
        return {};
    QDateTime time = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!time.isValid() || time.timeSpec() != Qt::UTC)
        return {};
    const QDateTime boot = BoardRecord::bootTime();
    if (boot.isValid() && time < boot)
        return {};
    return time;
}

// The lines of a record file, each "key=value", in the order given; nothing when the
// file has any other shape.
std::optional<QList<QByteArray>> fields(const QByteArray &bytes, const QList<QByteArray> &keys)
{
    if (!bytes.endsWith('\n'))
        return std::nullopt;
    const QList<QByteArray> lines = bytes.chopped(1).split('\n');
    if (lines.size() != keys.size())
        return std::nullopt;
    QList<QByteArray> values;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray prefix = keys.at(i) + '=';
        if (!lines.at(i).startsWith(prefix))
            return std::nullopt;
        values << lines.at(i).mid(prefix.size());
    }
    return values;
}

// The record of com as a file gives it: an empty state unless every field is sound.
BoardState parseState(qint16 com, const std::optional<QByteArray> &bytes)
{
    BoardState state;
    state.com = com;
    if (!bytes)
        return state;
    const auto values = fields(*bytes, {"status", "updated", "program"});
    if (!values)
        return state;
    static const QRegularExpression number(QStringLiteral("^-?[0-9]{1,5}$"));
    static const QRegularExpression program(QStringLiteral("^[a-z][a-z0-9-]{0,31}$"));
    const QString statusText = QString::fromLatin1(values->at(0));
    const QString programText = QString::fromLatin1(values->at(2));
    bool ok = false;
    const qint16 status = statusText.toShort(&ok);
    const QDateTime updated = parseTime(values->at(1));
    if (!number.match(statusText).hasMatch() || !ok || !updated.isValid()
        || !program.match(programText).hasMatch())
        return state;
    state.status = status;
    state.updated = updated;
    state.program = programText;
    return state;
}

bool sameState(const BoardState &a, const BoardState &b)
{
    return a.status == b.status && a.updated == b.updated && a.program == b.program;
}

} // namespace

UserBoardStates::UserBoardStates(const QString &program, QObject *parent)
    : UserBoardStates(program, userFolder(), parent)
{
}

UserBoardStates::UserBoardStates(const QString &program, const QString &folder, QObject *parent)
    : BoardStates(parent), m_program(program)
{
    if (!folder.isEmpty() && BoardRecord::privateFolder(folder))
        m_folder = folder;
}

UserBoardStates::~UserBoardStates() = default;

QString UserBoardStates::userFolder()
{
    return BoardRecord::userFolder();
}

BoardState UserBoardStates::state(qint16 com) const
{
    if (m_folder.isEmpty())
        return parseState(com, std::nullopt);
    return parseState(com, BoardRecord::read(m_folder, stateName(com), fileLimit));
}

void UserBoardStates::record(qint16 com, qint16 status)
{
    if (m_folder.isEmpty())
        return;
    BoardState state;
    state.com = com;
    state.status = status;
    state.updated = QDateTime::currentDateTimeUtc();
    state.program = m_program;
    const QByteArray bytes = "status=" + QByteArray::number(status) + "\nupdated=" + timeText(state.updated)
                           + "\nprogram=" + m_program.toLatin1() + '\n';
    // A record that cannot be written leaves the old one; the answer was still painted.
    if (BoardRecord::write(m_folder, stateName(com), bytes))
        note(state);
}

QDateTime UserBoardStates::lastCommand(qint16 com, int output) const
{
    if (m_folder.isEmpty())
        return {};
    const auto bytes = BoardRecord::read(m_folder, commandName(com, output), fileLimit);
    if (!bytes)
        return {};
    const auto values = fields(*bytes, {"sent"});
    return values ? parseTime(values->at(0)) : QDateTime();
}

void UserBoardStates::recordCommand(qint16 com, int output)
{
    if (m_folder.isEmpty())
        return;
    [[maybe_unused]] const bool written =
        BoardRecord::write(m_folder, commandName(com, output), "sent=" + timeText(now()) + '\n');
}

void UserBoardStates::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&BoardStates::changed))
        watch();
}

void UserBoardStates::watch()
{
    if (m_folder.isEmpty() || m_watcher || m_poll)
        return;
    // What stands now is no change.
    for (const QString &name : BoardRecord::names(m_folder, folderLimit)) {
        if (const auto com = comOfName(name))
            m_told.insert(*com, state(*com));
    }
    // The folder, not the files: a file replaced by a rename is a new file, which a watch
    // on the old one would no longer see.
    m_watcher = new QFileSystemWatcher(this);
    if (m_watcher->addPath(m_folder)) {
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &UserBoardStates::folderChanged);
    } else {
        delete m_watcher;
        m_watcher = nullptr;
    }
    // Read on a beat as well where the watch cannot be had, or may be lost.
    m_poll = new QTimer(this);
    m_poll->setInterval(m_watcher ? pollMs * 4 : pollMs);
    connect(m_poll, &QTimer::timeout, this, &UserBoardStates::folderChanged);
    m_poll->start();
}

void UserBoardStates::folderChanged()
{
    QList<qint16> coms = m_told.keys();
    for (const QString &name : BoardRecord::names(m_folder, folderLimit)) {
        if (const auto com = comOfName(name); com && !coms.contains(*com))
            coms << *com;
    }
    for (qint16 com : coms)
        note(state(com));
    // A folder removed and made again is watched anew.
    if (m_watcher && !m_watcher->directories().contains(m_folder))
        m_watcher->addPath(m_folder);
}

void UserBoardStates::note(const BoardState &state)
{
    const auto told = m_told.constFind(state.com);
    if (told != m_told.constEnd() ? sameState(*told, state) : !state.status)
        return;
    m_told.insert(state.com, state);
    emit changed(state.com);
}
