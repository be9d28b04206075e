#pragma once

#include "console/ConsoleText.h"

#include <QAbstractScrollArea>
#include <QStringList>
#include <QTimer>

// The encoder's console where the system gives a program none of its own: a
// window of 80 x 24 character cells, black on light grey, that shows the
// output of one run and never takes the focus when it appears.
class TConsoleWindow : public QAbstractScrollArea
{
    Q_OBJECT

public:
    static constexpr int Columns = 80;
    static constexpr int Rows = 24;
    // Where the screen is short, a console shows at least this many rows,
    // the last ones.
    static constexpr int LeastRows = 3;

    explicit TConsoleWindow(const QString& title, QWidget* parent = nullptr);
    ~TConsoleWindow() override;

    // Makes the window ready for the next run: new title, empty screen.
    void Reset(const QString& title);
    // The text takes the output at once; the screen follows within RefreshMs,
    // or, with many consoles shown, within ShownRefreshMs for each of them:
    // all of them together repaint no more often than one every 10 ms.
    void AppendOutput(QStringView text);
    static constexpr int RefreshMs = 40;
    static constexpr int ShownRefreshMs = 10;
    const TConsoleText& Text() const { return m_text; }

    // One character cell of the console's font; its width is the advance
    // rounded to whole pixels, so rows of text are measured as a whole.
    QSize CellSize() const;
    // The window's size for all of its columns and rows.
    QSize FullSize() const;

signals:
    void closedByUser();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void UpdateScrollBar();
    void Refresh();
    int ShownRows() const;

    TConsoleText m_text;
    // The rows that the last refresh asked the screen to show, from the
    // line at m_shownFirst: a refresh repaints only the rows that changed,
    // most often the encoder's progress line alone.
    QStringList m_shown;
    int m_shownFirst = -1;
    QTimer m_refresh;
    bool m_counted = false; // among the consoles shown
    static int s_shown;
};
