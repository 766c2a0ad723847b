#pragma once

#include "e2e/serviceprocess.h"
#include "e2e/simprocess.h"

#include <QObject>
#include <QString>

// The token asked off the loopback, through the real morvaned in a network namespace the
// test makes itself: a dummy interface (or a veth pair) with a private address, reached from a thread that
// joins the namespace. No traffic leaves it. In a header of its own for moc, as the rows
// hold raw string literals.
class TestServiceNetns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void token_data();
    void token();
    // Listening on every address is warned of, and asks the token of the loopback too.
    void anyAddress();

private:
    QString m_namespace;
    bool m_made = false;
    SimProcess m_board;
    ServiceProcess m_service;
    QByteArray m_token;
};
