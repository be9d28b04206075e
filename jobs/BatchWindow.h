#pragma once

#include "encoder/EncoderProcess.h"
#include "jobs/BatchProgress.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;
class TTaskbarProgress;

// The small window of a batch of several jobs, in place of the hidden main
// window: how many files are done, a bar weighted by the sources' lengths,
// the time left once it can be told, the files running now, the failures
// so far, and "Alle abbrechen". It goes beside the consoles, where none of
// them covers it, and its progress also shows on the taskbar.
class TBatchProgressWindow : public QWidget
{
    Q_OBJECT

public:
    // The window, made ready for a batch over these sources, one per job of
    // the list, in its order; their lengths are read meanwhile, in that
    // order, off the GUI thread.
    static TBatchProgressWindow& ForBatch(const QStringList& sources);

    TBatchProgressWindow();
    ~TBatchProgressWindow() override;
    void Start(const QStringList& sources);

    // Shows the window beside the consoles and starts the clock. The
    // consoles' area is then ConsoleArea().
    void Begin();
    QRect ConsoleArea() const { return m_consoleArea; }

    void Skip(size_t job);
    void Started(size_t job);
    void Ended(size_t job, const std::optional<TRunFailure>& failure);
    // The batch is over: the window and the taskbar's progress go.
    void Finish();

    // What "Alle abbrechen" does once the question is answered yes.
    std::function<void()> CancelAll;
    bool Cancelled() const { return m_cancelled; }

    const TBatchProgress& Progress() const { return m_progress; }
    // Every source's length has been read (or found unreadable).
    bool LengthsRead() const { return m_lengthsRead; }
    double Seconds() const;

    QString CountText() const;
    QString TimeLeft() const;
    QString RunningText() const;
    QString FailedText() const;
    int BarValue() const; // of BarRange
    static constexpr int BarRange = 1000;

signals:
    // What it shows has changed.
    void changed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void AskCancel();
    void Refresh();
    void StopReading();

    QStringList m_sources;
    TBatchProgress m_progress;
    QStringList m_failedNames;
    QElapsedTimer m_clock;
    QTimer m_tick;
    QRect m_consoleArea;
    bool m_cancelled = false;
    bool m_asking = false;
    bool m_over = false;
    bool m_lengthsRead = false;
    int m_barShown = 0; // of BarRange: the bar never goes back within a batch
    QLabel* m_count;
    QProgressBar* m_bar;
    QLabel* m_left;
    QLabel* m_runningCaption;
    QLabel* m_running;
    QLabel* m_failed;
    QPushButton* m_cancel;
    std::unique_ptr<TTaskbarProgress> m_taskbar;
    std::atomic<bool> m_stopReading{false};
    QThread* m_reader = nullptr;
    int m_batch = 0; // touched on the GUI thread only
};
