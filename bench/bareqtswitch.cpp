// The benchmark's Qt floor for one switching exchange: a QCoreApplication and a
// QSerialPort doing what the bare C helper does (open, 9600 8N1, drop stale input, write
// "L11", wait for two bytes or 1.5 s, read, close), with nothing of the project's own.
//   morvane-bench-bare-qt DEVICE

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSerialPort>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    QSerialPort port(QString::fromLocal8Bit(argv[1]));
    port.setBaudRate(9600);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    if (!port.open(QIODevice::ReadWrite))
        return 3;
    port.clear(QSerialPort::Input);
    if (port.write("L11", 3) != 3 || !port.flush())
        return 4;
    const QDeadlineTimer deadline(1500);
    while (port.bytesAvailable() < 2 && !deadline.hasExpired())
        port.waitForReadyRead(int(deadline.remainingTime()));
    const QByteArray reply = port.readAll();
    port.close();
    if (reply.isEmpty())
        return 1;
    const int value = reply.trimmed().toInt();
    std::printf("LED1=%d LED2=%d LED3=%d LED4=%d\n", value & 1, (value >> 1) & 1, (value >> 2) & 1, (value >> 3) & 1);
    return 0;
}
