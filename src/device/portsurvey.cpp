/*
 * Lists serial devices, tells the state of one without opening it, checks a device name typed by
 * the user and explains in Italian why an open failed. probe gathers the Facts; stateText makes
 * short words of them, and diagnoseOpenFailure hands them to openFailure for a full sentence.
 * listDevices merges the stable links, the system's list and the rfcomm nodes. bindable checks the
 * form of a name first and, except on Windows, asks the probe it is given. The Unix and Windows
 * branches are chosen at compile time and must fill the same fields.
 */
#include "device/portsurvey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSet>

#include <QHash>
#include <QRegularExpression>

#include <cerrno>
#include <initializer_list>
#include <limits>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <vector>
#endif
#ifdef Q_OS_WIN
#include <iterator>
#include <qt_windows.h>
#endif

namespace PortSurvey {

namespace {

QString quoted(const QString &value)
{
    return Error::excerpt(value);
}

bool isOneOf(int e, std::initializer_list<int> list)
{
    for (int x : list) {
        if (x == e)
            return true;
    }
    return false;
}

bool missingError(int e)
{
    return isOneOf(e, {ENOENT, ENOTDIR
#ifdef ELOOP
                       , ELOOP
#endif
                      });
}

bool noDeviceError(int e)
{
    // Kept apart from missingError because the text differs: the name exists, but no device
    // answers behind it.
    return isOneOf(e, {ENODEV, ENXIO});
}

bool permissionError(int e)
{
    // EROFS counts as a refusal because the access asked for includes writing.
    return isOneOf(e, {EACCES, EPERM
#ifdef EROFS
                       , EROFS
#endif
                      });
}

bool busyError(int e)
{
    return isOneOf(e, {EBUSY
#ifdef ETXTBSY
                       , ETXTBSY
#endif
                      });
}

// An rfcomm device whose link cannot be made fails with a network error.
bool linkError(int e)
{
    // The -1 ends the list so that it has an element even where no macro above is defined. Real
    // errno values are positive, so none equals it.
    return isOneOf(e, {
#ifdef EHOSTDOWN
                       EHOSTDOWN,
#endif
#ifdef EHOSTUNREACH
                       EHOSTUNREACH,
#endif
#ifdef ECONNREFUSED
                       ECONNREFUSED,
#endif
#ifdef ETIMEDOUT
                       ETIMEDOUT,
#endif
#ifdef ECONNRESET
                       ECONNRESET,
#endif
#ifdef ENOTCONN
                       ENOTCONN,
#endif
                       -1});
}

QString onHost(const Facts &f)
{
    // The text brings its own comma and space, so callers append it directly after the process
    // number.
    return f.holderHost.isEmpty() ? QString() : QStringLiteral(", sul computer %1").arg(quoted(f.holderHost));
}

QString holderText(const Facts &f)
{
    // A pid of 0 means no process is known, and the note, possibly empty, stands in for the whole
    // description.
    if (f.holderPid <= 0)
        return f.lockNote;
    if (f.holderName.isEmpty())
        return QStringLiteral("processo %1").arg(f.holderPid) + onHost(f);
    return QStringLiteral("%1, processo %2").arg(quoted(f.holderName)).arg(f.holderPid) + onHost(f);
}

QString permissionReason(const Facts &f)
{
    const QString user = f.user.isEmpty() ? QStringLiteral("questo utente")
                                          : QStringLiteral("l'utente %1").arg(quoted(f.user));
    // Goes into the usermod command, where "questo utente" would make no sense; $USER is left for
    // the shell to fill in.
    const QString userArg = f.user.isEmpty() ? QStringLiteral("$USER") : quoted(f.user);
    if (f.group.isEmpty())
        return QStringLiteral("il sistema nega il permesso");
    const QString group = quoted(f.group);
    // Must stay ahead of the membership test, or a user outside group 0 would be told to join it.
    if (f.groupId == 0)
        return QStringLiteral("il dispositivo è riservato all'amministratore (gruppo \"%1\")").arg(group);
    // All three strings go in with one arg call, which does not look again at text already put in:
    // a name containing "%3" is shown as it is.
    if (!f.userListed)
        return QStringLiteral("il dispositivo è del gruppo \"%1\" e %2 non ne fa parte. "
                              "Aggiungersi al gruppo (sudo usermod -aG %1 %3), "
                              "poi uscire dalla sessione e rientrare")
            .arg(group, user, userArg);
    // The databases already list the user, but a running process keeps the groups it was given at
    // login. Joining again would change nothing, so the advice is only to log in again.
    if (!f.processHasGroup)
        return QStringLiteral("il dispositivo è del gruppo \"%1\"; %2 è nel gruppo, "
                              "ma questa sessione non lo sa ancora: "
                              "uscire dalla sessione e rientrare")
            .arg(group, user);
    // Last case: group known and not 0, user listed, process in the group. What remains is the
    // access the device gives that group.
    return QStringLiteral("il dispositivo non concede lettura e scrittura al gruppo \"%1\"").arg(group);
}

#ifdef Q_OS_UNIX

// Looks at membership twice: userListed comes from the user and group databases, processHasGroup
// from the running process. The two differ between a usermod and the next login, and
// permissionReason picks its advice by that difference. userListed is raised here but not lowered,
// so f has to arrive with it false.
void fillGroupFacts(Facts &f, gid_t gid)
{
    f.groupId = qint64(gid);

    long hint = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? size_t(hint) : size_t(16384));
    group gr{};
    group *found = nullptr;
    int rc = 0;
    // ERANGE asks for a larger buffer. From 16384 bytes, eight doublings reach the limit of
    // 4194304; if that is still too small, rc keeps ERANGE and the group is treated as unknown.
    while ((rc = ::getgrgid_r(gid, &gr, buffer.data(), buffer.size(), &found)) == ERANGE
           && buffer.size() < (size_t(1) << 22))
        buffer.resize(buffer.size() * 2);

    hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // A second buffer, because the strings of the group entry still lie in the first one and are
    // read further down.
    std::vector<char> pwBuffer(hint > 0 ? size_t(hint) : size_t(16384));
    passwd pw{};
    passwd *me = nullptr;
    while (::getpwuid_r(::getuid(), &pw, pwBuffer.data(), pwBuffer.size(), &me) == ERANGE
           && pwBuffer.size() < (size_t(1) << 22))
        pwBuffer.resize(pwBuffer.size() * 2);

    // With no entry for this user f.user stays empty, and the texts speak of "questo utente".
    if (me)
        f.user = QString::fromLocal8Bit(me->pw_name);
    if (rc == 0 && found) {
        f.group = QString::fromLocal8Bit(found->gr_name);
        // The member list of a group normally leaves out users who have it as their primary group,
        // so that case is compared separately.
        if (me && me->pw_gid == gid)
            f.userListed = true;
        // me is tested in the condition because the body reads its name; the member list ends with
        // a null pointer.
        for (char **member = found->gr_mem; me && member && *member; ++member) {
            if (qstrcmp(*member, me->pw_name) == 0)
                f.userListed = true;
        }
    } else {
        // The number serves as the name, so the texts still have a group to show. userListed stays
        // false here, even for the user's primary group.
        f.group = QString::number(gid);
    }

    // The effective group is compared by itself, since getgroups may leave it out.
    f.processHasGroup = ::getegid() == gid;
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> groups(static_cast<size_t>(count));
        // The first call gave the count, the second fills the list. If the second fails, got is -1
        // and the loop is skipped.
        const int got = ::getgroups(count, groups.data());
        for (int i = 0; i < got; ++i) {
            if (groups[size_t(i)] == gid)
                f.processHasGroup = true;
        }
    }
}

#endif // Q_OS_UNIX

} // namespace

void fillHolder(Facts &f, const LineLock::Holder &holder)
{
    // Emptied before the kind is looked at, so that None and the kinds without a process leave
    // nothing of an earlier holder behind.
    f.holderPid = 0;
    f.holderName.clear();
    f.holderHost.clear();
    f.lockNote.clear();
    switch (holder.kind) {
    case LineLock::Holder::None:
        return;
    case LineLock::Holder::Process:
    case LineLock::Holder::OtherHost:
        f.holderPid = holder.pid;
        f.holderName = holder.program;
        f.holderHost = holder.host;
        break;
    case LineLock::Holder::Unusable:
    case LineLock::Holder::Writing:
        break;
    }
    // A note is made whenever no usable pid came with the holder, whatever its kind. With pid 1234
    // the note stays empty, and openFailure names the process instead.
    if (f.holderPid <= 0)
        f.lockNote = LineLock::describe(holder);
}

Error busyFailure(qint16 port, const QString &device, const LineLock::Holder &holder)
{
    Facts f;
    f.device = device;
    // No open has been tried here, so there is no errno to pass on; EBUSY leads openFailure to its
    // busy answer even for a holder without details.
    f.error = EBUSY;
    fillHolder(f, holder);
    return openFailure(port, f);
}

DeviceState probe(const QString &device)
{
    DeviceState s;
    s.facts.device = device;
    const QFileInfo info(device);
    // Done before any check, so that the early returns below carry the target too. A link that
    // leads nowhere has no canonical path, and its target as written is kept instead.
    if (info.isSymLink()) {
        const QString real = info.canonicalFilePath();
        s.target = real.isEmpty() ? info.symLinkTarget() : real;
    }
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(device);
    struct stat st {};
    if (device.isEmpty() || ::stat(path.constData(), &st) != 0) {
        // For an empty path stat is not called and errno would be left from some earlier call, so
        // ENOENT is given by hand.
        const int e = device.isEmpty() ? ENOENT : errno;
        if (permissionError(e)) {  // a folder on the way may not be entered
            s.state = State::NotAccessible;
            s.facts.error = EACCES;
        } else {
            s.state = State::Missing;
            // A failure outside the missing family, such as ENAMETOOLONG, is turned into ENOENT,
            // so that the error agrees with the state.
            s.facts.error = missingError(e) ? e : ENOENT;
        }
        return s;
    }
    s.characterDevice = S_ISCHR(st.st_mode);
    // Filled before the access test because the texts for NotAccessible need the group and the
    // user's relation to it.
    fillGroupFacts(s.facts, st.st_gid);
    // AT_EACCESS has the effective ids checked, the ones an open is judged by. An error of another
    // kind does not stop the probe, which goes on to the lock.
    if (::faccessat(AT_FDCWD, path.constData(), R_OK | W_OK, AT_EACCESS) != 0
        && permissionError(errno)) {
        s.state = State::NotAccessible;
        s.facts.error = EACCES;
        return s;
    }
    // Asked after permission, so that a user who may not open the device is told about that rather
    // than about its holder.
    const LineLock::Holder holder = LineLock::holder(device);
    if (holder.held()) {
        s.state = State::Busy;
        s.facts.error = EBUSY;
        fillHolder(s.facts, holder);
        return s;
    }
    // facts.error keeps its 0 here; diagnoseOpenFailure puts the open's own error in its place.
    s.state = State::Present;
#else
    // COMn is no file: the system's list of ports, or the device name its driver made,
    // says whether it is there. Nothing is opened: an open raises DTR, which resets some
    // boards, and makes an outgoing Bluetooth port call its device.
    const QString com = comPortName(device);
    bool listed = false;
    for (const QSerialPortInfo &p : QSerialPortInfo::availablePorts()) {
        // The name is compared in three forms: for "\\.\com3", com is "COM3" and matches the port
        // name, while the text as given may match the system location. Case does not count.
        if ((!com.isEmpty() && p.portName().compare(com, Qt::CaseInsensitive) == 0)
            || p.portName().compare(device, Qt::CaseInsensitive) == 0
            || p.systemLocation().compare(device, Qt::CaseInsensitive) == 0)
            listed = true;
    }
    // Asked when the list does not show the port, and only for a well-formed COMn. QueryDosDeviceW
    // returns 0 on failure, which is taken as "not there".
    if (!listed && !com.isEmpty()) {
        wchar_t target[1024];
        listed = ::QueryDosDeviceW(reinterpret_cast<const wchar_t *>(com.utf16()), target,
                                   DWORD(std::size(target))) != 0;
    }
    s.characterDevice = listed;
    s.state = listed ? State::Present : State::Missing;
    s.facts.error = listed ? 0 : ENOENT;
#endif
    return s;
}

QString stateText(const DeviceState &state)
{
    switch (state.state) {
    case State::Present:
        return QStringLiteral("presente");
    case State::Missing:
        return QStringLiteral("non trovato");
    case State::NotAccessible:
        // An empty group is what probe leaves when the path could not be looked at, so there is
        // none to name.
        if (state.facts.group.isEmpty())
            return QStringLiteral("presente, non accessibile");
        return QStringLiteral("presente, non accessibile: gruppo %1").arg(quoted(state.facts.group));
    case State::Busy:
        // Without a process, the note is shown after "occupato:", or the bare word when there is
        // no note.
        if (state.facts.holderPid <= 0)
            return state.facts.lockNote.isEmpty() ? QStringLiteral("occupato")
                                                  : QStringLiteral("occupato: %1").arg(state.facts.lockNote);
        if (state.facts.holderName.isEmpty())
            return QStringLiteral("occupato dal processo %1").arg(state.facts.holderPid) + onHost(state.facts);
        return QStringLiteral("occupato da %1, processo %2")
            .arg(quoted(state.facts.holderName))
            .arg(state.facts.holderPid) + onHost(state.facts);
    }
    // Reached only by a value outside the enum; the four states return above.
    return QString();
}

Error openFailure(qint16 port, const Facts &f)
{
    const QString device = quoted(f.device);
    // Decides subject, agreement and last sentence together: port 3 speaks of "La porta Com3",
    // port 0 of "Il dispositivo".
    const bool named = port > 0;
    // "La porta Com3 (/dev/rfcomm0)" or "Il dispositivo /dev/rfcomm0"; Italian agrees the
    // adjective with it.
    const QString subject = named ? QStringLiteral("La porta Com%1 (%2)").arg(port).arg(device)
                                  : QStringLiteral("Il dispositivo %1").arg(device);
    const auto agree = [named](const QString &feminine, const QString &masculine) {
        return named ? feminine : masculine;
    };
    const int e = f.error;

    // The order of the tests from here on decides the answer. A path that is not there is reported
    // as such even if f also names a holder.
    if (missingError(e))
        return Error::make(Error::DeviceMissing,
                           named ? QStringLiteral("La porta Com%1 non esiste: %2 non trovato").arg(port).arg(device)
                                 : QStringLiteral("Il dispositivo %1 non esiste: non trovato").arg(device));
    if (noDeviceError(e))
        return Error::make(Error::DeviceMissing,
                           QStringLiteral("%1 non risponde: nessun dispositivo collegato a quel nome").arg(subject));
    // A holder or a note is enough, whatever the errno: EACCES together with holderPid 1234 gives
    // DeviceBusy. This has to come before the permission test for that to hold.
    if (busyError(e) || f.holderPid > 0 || !f.lockNote.isEmpty()) {
        // May be empty, as with EBUSY and no lock; the sentence then ends at "programma" without
        // brackets.
        const QString who = holderText(f);
        return Error::make(Error::DeviceBusy,
                           QStringLiteral("%1 è %2 da un altro programma%3")
                               .arg(subject, agree(QStringLiteral("occupata"), QStringLiteral("occupato")),
                                    who.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(who)));
    }
    if (permissionError(e))
        return Error::make(Error::PermissionDenied,
                           QStringLiteral("%1 non è %2 a questo utente: %3")
                               .arg(subject, QStringLiteral("accessibile"), permissionReason(f)));
    if (linkError(e))
        return Error::make(Error::OpenFailed,
                           QStringLiteral("%1 non si collega: il dispositivo Bluetooth è spento, "
                                          "troppo lontano o non associato")
                               .arg(subject));
    // Past the families, since EIO is a single code with a sentence of its own.
    if (e == EIO)
        return Error::make(Error::OpenFailed,
                           QStringLiteral("%1 non risponde: errore di ingresso/uscita "
                                          "(nessuna linea seriale dietro quel nome, o adattatore guasto)")
                               .arg(subject));
    // Codes outside the families are shown by number, which is the one clue left; 0 means unknown
    // and adds nothing.
    const QString tail = e != 0 ? QStringLiteral(" (errore di sistema %1)").arg(e) : QString();
    // The port number fills %1 first, then device and tail go in together, so a "%3" in a device
    // name is not taken for the tail's place.
    return Error::make(Error::OpenFailed,
                       named ? QStringLiteral("Impossibile aprire la porta Com%1 (%2): il sistema rifiuta l'apertura%3")
                                   .arg(port).arg(device, tail)
                             : QStringLiteral("Impossibile aprire il dispositivo %1: il sistema rifiuta l'apertura%2")
                                   .arg(device, tail));
}

Error diagnoseOpenFailure(qint16 port, const QString &device, int errnoHint)
{
    // The path is probed after the failure, and what it shows now outweighs the hint: with hint
    // EACCES and a path that is gone, the answer is DeviceMissing. The hint counts only in the
    // Present case.
    const DeviceState s = probe(device);
    Facts f = s.facts;
    switch (s.state) {
    case State::Missing:
    case State::NotAccessible:
    case State::Busy:
        break;
    case State::Present:
        // This user may read and write it and no lock names a holder, so a refusal the
        // system files under "permission" is another program's exclusive open.
        f.error = permissionError(errnoHint) ? EBUSY : errnoHint;
        break;
    }
    return openFailure(port, f);
}

// Builds the list in three passes, and their order matters: links under serial/by-id, then the
// system's ports, then rfcomm nodes. The first pass records which link leads to which device, so
// the later ones can fill in stableName. A link and its device both stay in the list, each
// pointing to the other.
QList<FoundDevice> listDevices(const QList<FoundDevice> &system, const QString &devRoot)
{
    QList<FoundDevice> found;
    // Paths already listed; the two later passes skip what is in here, so a device found twice
    // appears once.
    QSet<QString> paths;
    // Compares paths as plain text, and the first match wins. Without a match the three fields
    // stay empty.
    const auto fillFromSystem = [&system](FoundDevice &d, const QString &location) {
        for (const FoundDevice &p : system) {
            if (p.path == location) {
                d.description = p.description;
                d.manufacturer = p.manufacturer;
                d.serialNumber = p.serialNumber;
                return;
            }
        }
    };
    // QDir::System is needed on Unix: without it, device nodes and links that lead nowhere are
    // left out of the listing.
    const QDir::Filters entries = QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot;

    // The stable names first, and what each leads to, so that the device it names can
    // say so too.
    QHash<QString, QString> stableFor;
    // An empty devRoot means there is no device folder to read. A folder that does not exist
    // simply lists nothing.
    if (!devRoot.isEmpty()) {
        const QDir byId(devRoot + QStringLiteral("/serial/by-id"));
        for (const QFileInfo &link : byId.entryInfoList(entries, QDir::Name)) {
            FoundDevice d;
            d.path = link.absoluteFilePath();
            d.target = link.canonicalFilePath();
            // A link whose device is unplugged has no canonical path, so it is listed with its
            // target as written.
            if (d.target.isEmpty())
                d.target = link.symLinkTarget();
            fillFromSystem(d, d.target);
            // When two links lead to one device, the first in name order becomes its stable name;
            // both are listed.
            if (!stableFor.contains(d.target))
                stableFor.insert(d.target, d.path);
            paths.insert(d.path);
            found << d;
        }
    }

    for (const FoundDevice &p : system) {
        // An entry without a path could not be opened, and one already listed would be shown
        // twice.
        if (p.path.isEmpty() || paths.contains(p.path))
            continue;
        FoundDevice d = p;
        // Empty when no link leads here. With a link usb-x leading to /dev/ttyUSB0, the entry for
        // /dev/ttyUSB0 gets the path of usb-x.
        d.stableName = stableFor.value(d.path);
        paths.insert(d.path);
        found << d;
    }

    if (!devRoot.isEmpty()) {
        const QDir dev(devRoot);
        for (const QFileInfo &node : dev.entryInfoList({QStringLiteral("rfcomm*")}, entries, QDir::Name)) {
            FoundDevice d;
            d.path = node.absoluteFilePath();
            // A node the system's list already gave keeps the description it has from there; the
            // fixed one below is for the rest.
            if (paths.contains(d.path))
                continue;
            d.description = QStringLiteral("Collegamento Bluetooth (rfcomm)");
            d.stableName = stableFor.value(d.path);
            paths.insert(d.path);
            found << d;
        }
    }
    return found;
}

QList<FoundDevice> listDevices()
{
    QList<FoundDevice> system;
    for (const QSerialPortInfo &p : QSerialPortInfo::availablePorts()) {
        FoundDevice d;
#ifdef Q_OS_WIN
        d.path = p.portName();  // COM3, as a port is bound to it, not \\.\COM3
#else
        // The full path, such as /dev/ttyUSB0, is the form the links resolve to; a bare port name
        // would match neither them nor the rfcomm nodes.
        d.path = p.systemLocation();
#endif
        d.description = p.description();
        d.manufacturer = p.manufacturer();
        d.serialNumber = p.serialNumber();
        system << d;
    }
#ifdef Q_OS_WIN
    // The empty root switches off both folder passes and leaves the system's ports.
    return listDevices(system, QString());
#else
    return listDevices(system, QStringLiteral("/dev"));
#endif
}

QString categoryText(QSerialPort::SerialPortError category)
{
    // The labels cover the enum without a default, so a compiler can point out a value added to
    // it. UnknownError and such a value share the closing text.
    switch (category) {
    case QSerialPort::NoError:
        return QString();
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("dispositivo non trovato");
    case QSerialPort::PermissionError:
        return QStringLiteral("permesso negato o dispositivo occupato");
    case QSerialPort::OpenError:
        return QStringLiteral("la porta è già aperta");
    case QSerialPort::WriteError:
        return QStringLiteral("errore di scrittura sulla linea");
    case QSerialPort::ReadError:
        return QStringLiteral("errore di lettura dalla linea");
    case QSerialPort::ResourceError:
        return QStringLiteral("il dispositivo non è più disponibile");
    case QSerialPort::UnsupportedOperationError:
        return QStringLiteral("operazione non gestita da questo dispositivo");
    case QSerialPort::TimeoutError:
        return QStringLiteral("tempo scaduto");
    case QSerialPort::NotOpenError:
        return QStringLiteral("la porta non è aperta");
    case QSerialPort::UnknownError:
        break;
    }
    return QStringLiteral("errore sconosciuto della porta");
}

// Accepts COM1 to COM999 in either case, and returns the name in capitals without the prefix:
// "\\.\com12" gives "COM12". "COM0", "COM07" and "COM1000" give an empty string, since the first
// digit may not be 0 and at most two may follow. Callers take the empty string as "not a COM
// port".
QString comPortName(const QString &text)
{
    // An optional "\\.\" before the name, as in the device namespace.
    static const QRegularExpression form(QStringLiteral(R"(^(?:\\\\\.\\)?COM([1-9][0-9]{0,2})$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(text);
    return m.hasMatch() ? QStringLiteral("COM") + m.captured(1) : QString();
}

// Returns either a device or an error. The checks on the text come before the probe, so a
// malformed name does not reach the file system. Except on Windows, the state comes from
// probeDevice, so the caller decides how a path is looked at.
Binding bindable(const QString &typed, const std::function<DeviceState(const QString &)> &probeDevice)
{
    Binding b;
    // Trimmed before the other checks, so blanks around the name count neither as content nor
    // towards its length.
    const QString text = typed.trimmed();
    if (text.isEmpty()) {
        b.error = Error::make(Error::BadDevice, QStringLiteral("Scegliere o scrivere il dispositivo da assegnare"));
        return b;
    }
    // A name of exactly maxDeviceLength passes. The length is counted in QChar units, not in
    // bytes.
    if (text.size() > maxDeviceLength) {
        b.error = Error::make(Error::BadDevice,
                              QStringLiteral("Nome del dispositivo troppo lungo (%1 caratteri, al massimo %2): \"%3\"")
                                  .arg(text.size())
                                  .arg(maxDeviceLength)
                                  .arg(quoted(text)));
        return b;
    }
    for (QChar c : text) {
        // Refuses characters that cannot be seen or that break or reorder a line, since the name
        // is later shown in texts. A newline at either end is already trimmed off; one in the
        // middle ends here.
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            b.error = Error::make(Error::BadDevice,
                                  QStringLiteral("Il nome del dispositivo contiene caratteri non ammessi: \"%1\"")
                                      .arg(quoted(text)));
            return b;
        }
    }
#ifdef Q_OS_WIN
    Q_UNUSED(probeDevice);
    // Only the form is checked here: a COM port that is not there now can still be assigned.
    b.device = comPortName(text);
    if (b.device.isEmpty())
        b.error = Error::make(Error::BadDevice,
                              QStringLiteral("Il dispositivo deve essere una porta COM, come COM3: \"%1\"")
                                  .arg(quoted(text)));
#else
    // A relative path would depend on the folder the program runs in, so "ttyS0" is refused and
    // "/dev/ttyS0" goes on.
    if (!text.startsWith(u'/')) {
        b.error = Error::make(Error::BadDevice,
                              QStringLiteral("Il dispositivo deve essere un percorso assoluto, come "
                                             "/dev/rfcomm0: \"%1\"")
                                  .arg(quoted(text)));
        return b;
    }
    // Works on the text alone: "/dev//ttyS0" becomes "/dev/ttyS0", but links are not followed, so
    // a stable name under serial/by-id is kept as the user gave it.
    const QString clean = QDir::cleanPath(text);
    const DeviceState s = probeDevice(clean);
    if (s.state == State::Missing) {
        b.error = Error::make(Error::DeviceMissing,
                              QStringLiteral("Il dispositivo %1 non esiste: non trovato").arg(quoted(clean)));
        return b;
    }
    // NotAccessible is let through because characterDevice is still false when stat itself was
    // refused, and so proves nothing. For Present and Busy the node was looked at, and a plain
    // file or folder is turned away.
    if (s.state != State::NotAccessible && !s.characterDevice) {
        b.error = Error::make(Error::BadDevice,
                              QStringLiteral("%1 non è un dispositivo a caratteri, come una porta seriale")
                                  .arg(quoted(clean)));
        return b;
    }
    // The cleaned path is what gets stored, the same text that was probed.
    b.device = clean;
#endif
    return b;
}

int errnoFor(QSerialPort::SerialPortError category, int captured)
{
    switch (category) {
    case QSerialPort::DeviceNotFoundError:
        // ENXIO or ENOTDIR is kept because it says more than the category. A code that does not
        // fit, or 0, becomes ENOENT, so that openFailure still answers DeviceMissing.
        return missingError(captured) || noDeviceError(captured) ? captured : ENOENT;
    case QSerialPort::PermissionError:
#ifdef Q_OS_WIN
        // Windows answers "access denied" for a port another program has open.
        return EBUSY;
#else
        // This category covers both a refusal and a device in use, so EBUSY is kept to tell them
        // apart. Without a fitting code, EACCES is assumed.
        return permissionError(captured) || busyError(captured) ? captured : EACCES;
#endif
    case QSerialPort::OpenError:
        // This category means the port object is already open, which reads as busy whatever errno
        // held.
        return EBUSY;
    default:
        // The other categories have no errno of their own, so the captured one goes on unchanged,
        // 0 for unknown included.
        return captured;
    }
}

} // namespace PortSurvey
