#pragma once

#include <QObject>

#include <memory>

#include "e2e/serviceprocess.h"
#include "e2e/simprocess.h"

// In a header of its own: moc reads no raw string literal, which the rows are full of.
class TestServiceE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // The settings as initTestCase made them, again after a test that changed them.
    void cleanup();
    // Every status through the real program: the answer, and the bytes the board got.
    void requests_data();
    void requests();
    // Too many headers are refused; a connection that sends nothing, or stops halfway
    // through its request, is closed.
    void bounds();
    // A failure ends a request for several outputs: the rest are not sent.
    void manyStopsAtTheFailure();
    // An error's words are morvane-ctl's for the same line.
    void sameWordsAsCtl_data();
    void sameWordsAsCtl();
    // Each answer reaches an open event stream; a board never answered is null until then.
    void events();
    // Another program's answer, read from the shared record, reaches the stream and GET.
    void anotherProgramsAnswer();
    // Of several commands waiting for one output, only the latest is sent.
    void latestWins();
    // A pulse's off comes when due; SIGTERM ends the run with status 0.
    void pulseAndStop();
    // A limit or an interlock that does not read is said at start, not obeyed in silence.
    void unreadableSafetyIsSaid();
    // Killed during a pulse, the next run switches the output off at once once it is past
    // due, keeps the off still to come, and its own stop switches that off and says so.
    void pulseOutlivesAKill();

private:
    bool writeMainSettings();

    std::unique_ptr<SimProcess> m_board;   // Com1: answers at once
    std::unique_ptr<SimProcess> m_silent;  // Com3: never answers
    std::unique_ptr<SimProcess> m_slow;    // Com4: answers after 300 ms
    std::unique_ptr<ServiceProcess> m_service;
};
