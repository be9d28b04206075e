#pragma once

#include "encoder/StartedChild.h"

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

// A program run by the event loop's thread without QProcess: started by
// SpawnChild() or taken over as started elsewhere, its merged output read as
// it comes, its exit heard from its pidfd. Not on Windows.
class TChildProcess : public QObject
{
    Q_OBJECT

public:
    explicit TChildProcess(QObject* parent = nullptr);
    // A child still running is killed and reaped.
    ~TChildProcess() override;

    // Starts the program; false where it could not be started (then
    // StartError() says why), and finished() follows from the event loop.
    bool Start(const TSpawnRequest& request);
    // Takes over a child started elsewhere, its fds included; one with no
    // pid counts as one that could not be started, for error's reason.
    void Adopt(TStartedChild child, int error = 0);

    bool Running() const { return m_state == Running_; }
    bool FailedToStart() const { return m_state == Failed_; }
    int StartError() const { return m_startError; }
    pid_t Pid() const { return m_child.Pid; }
    int PidFd() const { return m_child.PidFd; }
    // Once finished: ended by a signal (which one), or its exit code.
    bool Crashed() const;
    int ExitCode() const;
    int TermSignal() const;

    // The output read so far and not yet taken.
    QByteArray ReadOutput();
    qsizetype BytesAvailable() const { return m_output.size(); }

    void Terminate(); // SIGTERM
    void Kill();      // SIGKILL
    // Waits for the end, up to ms (-1: for ever); true once finished.
    bool WaitForFinished(int ms);

    // Set before the start: its exit is heard elsewhere (the launcher's
    // thread) and told with ExitSeen(), not from its pidfd here.
    void SetExitToldElsewhere(bool elsewhere) { m_exitElsewhere = elsewhere; }
    void ExitSeen();
    // Heard here after all.
    void WatchExitHere();

signals:
    void outputReady();
    // Once, when the child has ended and its output is read, or after a
    // start that failed.
    void finished();

private:
    void Watch();
    void ReadMore();
    void Reap(int status);
    void CloseFds();

    enum TState
    {
        NotStarted_,
        Running_,
        Exited_,
        Failed_
    };
    TState m_state = NotStarted_;
    TStartedChild m_child;
    int m_status = 0; // as waitpid() gives it
    int m_startError = 0;
    bool m_exitElsewhere = false;
    QByteArray m_output;
    QSocketNotifier* m_exitNotifier = nullptr;
    QSocketNotifier* m_outputNotifier = nullptr;
};
