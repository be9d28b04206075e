#pragma once

#include "jobs/JobList.h"

#include <QDialog>
#include <QFileDialog>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The save dialog of the job dialog: it only takes a file in a folder that exists.
class TSaveDialog : public QFileDialog
{
    Q_OBJECT
public:
    explicit TSaveDialog(QWidget* parent = nullptr);

public slots:
    void accept() override;
};

// The job dialog: asks for one job's output name and ID3 tag before it is
// encoded. One instance serves every job of every batch and keeps its
// controls' state between them (album mode, track auto-advance).
class TJobForm : public QDialog
{
    Q_OBJECT
public:
    explicit TJobForm(QWidget* parent = nullptr);

    void LoadJob(const TJob& job, int number, int count);
    void StoreJob(TJob& job);

    // Enabled states; each runs the next (UpdateMain, UpdateID3, UpdateV11).
    void UpdateMain();
    void UpdateID3();
    void UpdateV11();
    void BBrowseClick();
    // The save dialog, made when first needed: most runs never browse.
    TSaveDialog* SaveDialog();

    // Selects the genre of that name (case blind); a name outside the list
    // gets an entry of its own; an empty name selects the list's first.
    void SelectGenre(const QString& name);

    // The genre number of JGenre's entry at that list position; 0 if none.
    int GenreNumber(int itemIndex) const;

    QCheckBox* JDoIt;
    QLabel* LIn;
    QLabel* LOut;
    QLineEdit* JIn;
    QLineEdit* JOut;
    QPushButton* BBrowse;
    QLabel* LFormat;
    QLabel* JFormat;
    QFrame* MainFrame;
    QFrame* ID3Frame;
    QCheckBox* JAddTag;
    QLabel* LTitle;
    QLabel* LArtist;
    QLabel* LAlbum;
    QLabel* LYear;
    QLabel* LGenre;
    QLabel* LComment;
    QLineEdit* JTitle;
    QLineEdit* JArtist;
    QLineEdit* JAlbum;
    QLineEdit* JYear;
    QComboBox* JGenre;
    QLineEdit* JComment;
    QCheckBox* JUseTrack;
    // One spin box is both the track edit and its up-down.
    QSpinBox* JTrack;
    QSpinBox* JTrackCtl;
    QCheckBox* JAutoAdvance;
    QPushButton* BOK;
    QPushButton* BCancel;
    QCheckBox* JAlbumMode;
    QLabel* LAlbumMode;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateControls();
    void SetTabOrder();
    void FormCreate();

    TSaveDialog* saveDialog_ = nullptr;
    QString extraGenre_;           // the entry at the top of JGenre, if any
    bool trackFromSource_ = false; // JUseTrack ticked for a source's track number
    bool userUseTrack_ = false;    // the tick as the user left it before
};

extern TJobForm* JobForm;

// LoadJob, the modal dialog and, after OK only, StoreJob for Jobs[i].
bool QueryJob(int i);
// QueryJob for every job in order, up to the first cancel; true if none.
bool QueryAllJobs();
