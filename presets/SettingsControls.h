#pragma once

#include "encoder/EncoderSettings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSlider;

// The main window's settings controls, by name. The window fills one of these
// from its members; the transfer below needs nothing else of it.
struct TSettingsControls
{
    QRadioButton *SMCBR, *SMABR, *SMVBRold, *SMVBRmix, *SMVBRnew;
    QRadioButton *SCAuto, *SCMono, *SCStereo, *SCJS, *SCForce, *SCJSAuto;
    QSlider* SQuality;
    QComboBox *SCBRRate, *SVBRMin, *SVBRMax;
    QCheckBox *SVBRForce, *SVBRTag;
    QSlider* SVBRQual;
    QRadioButton* SRateAuto;
    QRadioButton *SRateA1, *SRateA2, *SRateA4;
    QRadioButton *SRateB1, *SRateB2, *SRateB4;
    QRadioButton *SRateC1, *SRateC2, *SRateC4;
    QCheckBox* SNoFilters;
    QCheckBox* SFLPen;
    QLineEdit* SFLPfreq;
    QCheckBox* SFLPWen;
    QLineEdit* SFLPWfreq;
    QCheckBox* SFHPen;
    QLineEdit* SFHPfreq;
    QCheckBox* SFHPWen;
    QLineEdit* SFHPwfreq;
    QCheckBox *SATHOnly, *SNoShort, *SVoice;
    QCheckBox *SOriginal, *SCopyrighted, *SCRC, *SRes, *SFreeForm, *SStrictISO;
};

// Builds a record from the controls. Rate indexes are always 0..17: a rate
// list without a selection reads as 0.
TEncoderSettings ReadSettingsFromControls(const TSettingsControls& c);

// Puts a record into the controls. Codes out of range show as their default
// (CBR, automatic channels, automatic rate, quality 9); a rate index above 17,
// which only a hand-edited file holds, shows as the last entry (320 kbps), the
// rate the command line uses for it.
void WriteSettingsToControls(const TSettingsControls& c, const TEncoderSettings& s);

// A filter entry from its check box and edit. An edit that is not number text
// gives the value of its leading digits and turns the filter off.
TFilterValue ReadFilterControl(const QCheckBox* enabled, const QLineEdit* freq);
void WriteFilterControl(const TFilterValue& value, QCheckBox* enabled, QLineEdit* freq);
