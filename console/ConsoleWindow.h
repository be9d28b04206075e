#pragma once

#include "console/ConsoleText.h"

#include <QAbstractScrollArea>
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

    // Makes the window ready for the next run: new title, empty screen.
    void Reset(const QString& title);
    // The text takes the output at once; the screen follows within RefreshMs.
    void AppendOutput(QStringView text);
    static constexpr int RefreshMs = 40;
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
    void closeEvent(QCloseEvent* event) override;

private:
    void UpdateScrollBar();
    void Refresh();

    TConsoleText m_text;
    QTimer m_refresh;
};
