#pragma once

#include "info/Logo.h"

#include <QDialog>
#include <QHash>
#include <QRandomGenerator>

#include <memory>

class QFrame;
class QLabel;
class QPushButton;
class QTabWidget;
class QTextBrowser;
class QTimer;

// The info window: about the program and where the encoder comes from, with
// the animated logo, four links, and the help text.
class TInfoForm : public QDialog
{
    Q_OBJECT
public:
    explicit TInfoForm(QWidget* parent = nullptr);
    ~TInfoForm() override;

    // Links: 0 none, 1 AMail, 2 AMySite, 3 ALAME, 4 ABinaries.
    void HighlightLink(int link);
    void DeactivateLinks() { HighlightLink(0); }
    void URLClick(QLabel* sender);
    void AMailClick();

    void SH_AboutShow();
    void SH_AboutHide();
    void SH_HelpShow();

    // The logo: the bitmap exists from each opening to the next closing.
    void RandomizePlasma();
    void DrawPlasma();
    void BlurLogo();
    void ProceedTimerTimer();
    void LogoBoxPaint(QPainter& painter);

    QTabWidget* SheetContainer;
    QWidget* SH_About;
    QWidget* SH_Help;
    QPushButton* BOK;
    QTimer* ProceedTimer;

    QFrame* LogoPanel;
    QWidget* LogoBox;
    QLabel *LTitle1, *LTitle2, *LWrittenBy1, *LWrittenBy2, *LMail, *LMySite, *LLAME, *LBinaries;
    QLabel *AMail, *AMySite, *ALAME, *ABinaries;
    QTextBrowser* RichEdit1;

    bool HelpLoaded = false;
    int ActiveLink = 0;

    std::unique_ptr<QImage> LogoBitmap;
    int LogoWidth = 0;
    int LogoHeight = 0;
    TLogoText LogoText; // font and positions, measured once
    TPlasmaFactors PlasmaFactors = {};

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void ConnectHandlers();
    void FormCreate();
    void FormShow();
    void FormHide();

    QLabel* Link(int link) const;

    QRandomGenerator Random;
    // Every control whose mouse moves set the highlight: the link it shows.
    QHash<QObject*, int> MouseMoveLinks;
};

extern TInfoForm* InfoForm;

// The author's mail address, behind AMail and its "mailto:".
extern const char AuthorMail[];
