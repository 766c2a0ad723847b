/*
 * Turns an errno and the facts around it into an Italian sentence with an error code, and asks the
 * system nothing. openFailure tries the errno families in a fixed order, missing, then busy, then
 * permission, then link, and takes the details from holderText and permissionReason. errnoFor
 * settles which errno stands for a QSerialPort category, using the same family tests, so its
 * result can go into Facts::error.
 */
#include "device/portreasons.h"

#include "device/surveyplatform.h"

#include <cerrno>
#include <initializer_list>

#include <QCoreApplication>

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

QString holderText(const Facts &f)
{
    // Without a process the note is all there is, and it may be empty; openFailure then leaves the
    // brackets out.
    if (f.holderPid <= 0)
        return f.lockNote;
    if (f.holderName.isEmpty())
        return QCoreApplication::translate("Device", "processo %1").arg(f.holderPid) + onOtherHost(f);
    return QCoreApplication::translate("Device", "%1, processo %2").arg(quoted(f.holderName)).arg(f.holderPid) + onOtherHost(f);
}

QString permissionReason(const Facts &f)
{
    const QString user = f.user.isEmpty() ? QCoreApplication::translate("Device", "questo utente")
                                          : QCoreApplication::translate("Device", "l'utente %1").arg(quoted(f.user));
    // The sentence can say "questo utente", but the command needs a name: an unknown user becomes
    // $USER, which the shell fills in when the command is run.
    const QString userArg = f.user.isEmpty() ? QStringLiteral("$USER") : quoted(f.user);
    // The tests below go from the least known to the most: no group, the administrator's group, a
    // user not listed, a session that is behind, and last the device's own mode.
    if (f.group.isEmpty())
        return QCoreApplication::translate("Device", "il sistema nega il permesso");
    const QString group = quoted(f.group);
    // Comes before the membership test, so that the text does not advise joining group 0.
    if (f.groupId == 0)
        return QCoreApplication::translate("Device", "il dispositivo è riservato all'amministratore (gruppo \"%1\")").arg(group);
    // The arg call with three strings fills the places in one pass, so a "%2" inside a group name
    // stays as it is. The group goes into both places marked %1.
    if (!f.userListed)
        return QCoreApplication::translate("Device", "il dispositivo è del gruppo \"%1\" e %2 non ne fa parte. "
                              "Aggiungersi al gruppo (sudo usermod -aG %1 %3), "
                              "poi uscire dalla sessione e rientrare")
            .arg(group, user, userArg);
    // A process gets its groups at login, so a user added since then is listed while the running
    // session still lacks the group.
    if (!f.processHasGroup)
        return QCoreApplication::translate("Device", "il dispositivo è del gruppo \"%1\"; %2 è nel gruppo, "
                              "ma questa sessione non lo sa ancora: "
                              "uscire dalla sessione e rientrare")
            .arg(group, user);
    // Here the user is listed and the process has the group, so membership is not what is lacking.
    return QCoreApplication::translate("Device", "il dispositivo non concede lettura e scrittura al gruppo \"%1\"").arg(group);
}

} // namespace

bool missingError(int e)
{
    // ENOTDIR belongs here because a path such as /dev/null/x goes through something that is no
    // folder, so nothing can stand at its end.
    return isOneOf(e, {ENOENT, ENOTDIR
#ifdef ELOOP
                       , ELOOP
#endif
                      });
}

bool noDeviceError(int e)
{
    return isOneOf(e, {ENODEV, ENXIO});
}

bool permissionError(int e)
{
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
    // The closing -1 keeps the list from being empty where none of these macros exists; errno
    // values are positive, so it matches no real one.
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

QString onOtherHost(const Facts &f)
{
    return f.holderHost.isEmpty() ? QString() : QCoreApplication::translate("Device", ", sul computer %1").arg(quoted(f.holderHost));
}

Error openFailure(qint16 port, const Facts &f)
{
    const QString device = quoted(f.device);
    // A port of 0 or less means the device was named directly, and the sentence is then about the
    // device.
    const bool named = port > 0;
    // "La porta Com3 (/dev/rfcomm0)" or "Il dispositivo /dev/rfcomm0"; Italian agrees the
    // adjective with it.
    const QString subject = named ? QCoreApplication::translate("Device", "La porta Com%1 (%2)").arg(port).arg(device)
                                  : QCoreApplication::translate("Device", "Il dispositivo %1").arg(device);
    const auto agree = [named](const QString &feminine, const QString &masculine) {
        return named ? feminine : masculine;
    };
    const int e = f.error;

    // Missing and no-device errors are answered before the holder facts are looked at, so a holder
    // left in f does not turn them into "busy".
    if (missingError(e))
        return Error::make(Error::DeviceMissing,
                           QCoreApplication::translate("Device", "%1 non esiste").arg(subject));
    if (noDeviceError(e))
        return Error::make(Error::DeviceMissing,
                           QCoreApplication::translate("Device", "%1 non risponde: nessun dispositivo collegato a quel nome").arg(subject));
    // A known holder outweighs the errno: with EACCES and holderPid 1234 the answer is DeviceBusy,
    // not PermissionDenied.
    if (busyError(e) || f.holderPid > 0 || !f.lockNote.isEmpty()) {
        const QString busy = agree(QCoreApplication::translate("Device", "occupata"),
                                   QCoreApplication::translate("Device", "occupato"));
        // A lock file's note tells by itself who holds the line, or that nobody can tell.
        if (f.holderPid <= 0 && !f.lockNote.isEmpty())
            return Error::make(Error::DeviceBusy, QCoreApplication::translate("Device", "%1 è %2: %3").arg(subject, busy, f.lockNote));
        // Port 3 on /dev/rfcomm0 held by minicom, process 1234, gives "La porta Com3
        // (/dev/rfcomm0) è occupata da un altro programma (minicom, processo 1234)". With neither
        // a process nor a note the sentence ends at "programma".
        const QString who = holderText(f);
        return Error::make(Error::DeviceBusy,
                           QCoreApplication::translate("Device", "%1 è %2 da un altro programma%3")
                               .arg(subject, busy, who.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(who)));
    }
    if (permissionError(e))
        return Error::make(Error::PermissionDenied,
                           QCoreApplication::translate("Device", "%1 non è %2 a questo utente: %3")
                               .arg(subject, QCoreApplication::translate("Device", "accessibile"), permissionReason(f)));
    if (linkError(e))
        return Error::make(Error::OpenFailed,
                           QCoreApplication::translate("Device", "%1 non si collega: il dispositivo Bluetooth è spento, "
                                          "troppo lontano o non associato")
                               .arg(subject));
    if (e == EIO)
        return Error::make(Error::OpenFailed,
                           QCoreApplication::translate("Device", "%1 non risponde: errore di ingresso/uscita "
                                          "(nessuna linea seriale dietro quel nome, o adattatore guasto)")
                               .arg(subject));
    // An errno of 0 means unknown, so no number is shown; 22 gives " (errore di sistema 22)".
    const QString tail = e != 0 ? QCoreApplication::translate("Device", " (errore di sistema %1)").arg(e) : QString();
    return Error::make(Error::OpenFailed,
                       named ? QCoreApplication::translate("Device", "Impossibile aprire la porta Com%1 (%2): il sistema rifiuta l'apertura%3")
                                   .arg(port).arg(device, tail)
                             : QCoreApplication::translate("Device", "Impossibile aprire il dispositivo %1: il sistema rifiuta l'apertura%2")
                                   .arg(device, tail));
}

QString categoryText(QSerialPort::SerialPortError category)
{
    // There is no default label, so a compiler can warn when the enum gains a value; such a value
    // would get the closing text.
    switch (category) {
    case QSerialPort::NoError:
        return QString();
    case QSerialPort::DeviceNotFoundError:
        return QCoreApplication::translate("Device", "dispositivo non trovato");
    case QSerialPort::PermissionError:
        return QCoreApplication::translate("Device", "permesso negato o dispositivo occupato");
    case QSerialPort::OpenError:
        return QCoreApplication::translate("Device", "la porta è già aperta");
    case QSerialPort::WriteError:
        return QCoreApplication::translate("Device", "errore di scrittura sulla linea");
    case QSerialPort::ReadError:
        return QCoreApplication::translate("Device", "errore di lettura dalla linea");
    case QSerialPort::ResourceError:
        return QCoreApplication::translate("Device", "il dispositivo non è più disponibile");
    case QSerialPort::UnsupportedOperationError:
        return QCoreApplication::translate("Device", "operazione non gestita da questo dispositivo");
    case QSerialPort::TimeoutError:
        return QCoreApplication::translate("Device", "tempo scaduto");
    case QSerialPort::NotOpenError:
        return QCoreApplication::translate("Device", "la porta non è aperta");
    case QSerialPort::UnknownError:
        break;
    }
    return QCoreApplication::translate("Device", "errore sconosciuto della porta");
}

int errnoFor(QSerialPort::SerialPortError category, int captured)
{
    switch (category) {
    case QSerialPort::DeviceNotFoundError:
        // A captured code is kept when it is of the right kind, since ENXIO reads "non risponde"
        // and ENOENT "non esiste". A captured 0 becomes ENOENT.
        return missingError(captured) || noDeviceError(captured) ? captured : ENOENT;
    case QSerialPort::PermissionError:
        return Platform::permissionRefusal(captured);
    case QSerialPort::OpenError:
        // QSerialPort reports this category when the object is already open, so the captured errno
        // is set aside.
        return EBUSY;
    default:
        // Passed on as it is, 0 included, which openFailure words without a number.
        return captured;
    }
}

} // namespace PortSurvey
