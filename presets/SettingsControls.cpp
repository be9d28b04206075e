#include "presets/SettingsControls.h"

#include "presets/NumberText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>

namespace {

uint8_t ReadRate(const QComboBox* box)
{
    const int i = box->currentIndex();
    if (i < 0)
        return 0;
    return uint8_t(i < BitrateCount ? i : BitrateCount - 1);
}

void WriteRate(QComboBox* box, uint8_t index)
{
    box->setCurrentIndex(index < BitrateCount ? index : BitrateCount - 1);
}

uint8_t ReadQuality(const QSlider* bar)
{
    const int v = bar->value();
    return uint8_t(v < 0 ? 0 : v > 9 ? 9 : v);
}

} // namespace

TEncoderSettings ReadSettingsFromControls(const TSettingsControls& c)
{
    TEncoderSettings s{};

    // Each selected button overrides the ones before it.
    s.EncMode = ModeCBR;
    if (c.SMABR->isChecked())
        s.EncMode = ModeABR;
    if (c.SMVBRold->isChecked())
        s.EncMode = ModeVBROld;
    if (c.SMVBRmix->isChecked())
        s.EncMode = ModeVBRMix;
    if (c.SMVBRnew->isChecked())
        s.EncMode = ModeVBRNew;

    s.Channels = 0;
    if (c.SCMono->isChecked())
        s.Channels = 1;
    if (c.SCStereo->isChecked())
        s.Channels = 2;
    if (c.SCJS->isChecked())
        s.Channels = 3;
    if (c.SCForce->isChecked())
        s.Channels = 4;
    if (c.SCJSAuto->isChecked())
        s.Channels = 5;

    s.Quality = ReadQuality(c.SQuality);
    s.CBRRate = ReadRate(c.SCBRRate);
    s.VBRSettings.MinRate = ReadRate(c.SVBRMin);
    s.VBRSettings.MaxRate = ReadRate(c.SVBRMax);
    s.VBRSettings.HardLimit = c.SVBRForce->isChecked();
    s.VBRSettings.AddTag = c.SVBRTag->isChecked();
    s.VBRSettings.Quality = ReadQuality(c.SVBRQual);

    s.SampleRate = 0;
    if (!c.SRateAuto->isChecked()) {
        const QRadioButton* const grid[] = {c.SRateA1, c.SRateA2, c.SRateA4, c.SRateB1, c.SRateB2,
                                            c.SRateB4, c.SRateC1, c.SRateC2, c.SRateC4};
        const uint8_t codes[] = {7, 4, 1, 8, 5, 2, 9, 6, 3};
        for (int i = 0; i < 9; ++i)
            if (grid[i]->isChecked())
                s.SampleRate = codes[i];
    }

    TFilterSettings& f = s.FilterSettings;
    f.NoFilters = c.SNoFilters->isChecked();
    f.Lowpass = ReadFilterControl(c.SFLPen, c.SFLPfreq);
    f.LowpassWidth = ReadFilterControl(c.SFLPWen, c.SFLPWfreq);
    f.Highpass = ReadFilterControl(c.SFHPen, c.SFHPfreq);
    f.HighpassWidth = ReadFilterControl(c.SFHPWen, c.SFHPwfreq);

    s.MaskOptions.ATHOnly = c.SATHOnly->isChecked();
    s.MaskOptions.NoShortBlocks = c.SNoShort->isChecked();
    s.MaskOptions.VoiceMode = c.SVoice->isChecked();

    TStreamOptions& o = s.StreamOptions;
    o.Original = c.SOriginal->isChecked();
    o.Copyrighted = c.SCopyrighted->isChecked();
    o.AddCRC = c.SCRC->isChecked();
    o.UseBitRes = c.SRes->isChecked();
    o.FreeForm = c.SFreeForm->isChecked();
    o.StrictISO = c.SStrictISO->isChecked();
    return s;
}

void WriteSettingsToControls(const TSettingsControls& c, const TEncoderSettings& s)
{
    switch (s.EncMode) {
    case ModeABR:
        c.SMABR->setChecked(true);
        break;
    case ModeVBROld:
        c.SMVBRold->setChecked(true);
        break;
    case ModeVBRMix:
        c.SMVBRmix->setChecked(true);
        break;
    case ModeVBRNew:
        c.SMVBRnew->setChecked(true);
        break;
    default:
        c.SMCBR->setChecked(true);
        break;
    }

    QRadioButton* const channels[] = {c.SCAuto, c.SCMono,  c.SCStereo,
                                      c.SCJS,   c.SCForce, c.SCJSAuto};
    channels[s.Channels <= 5 ? s.Channels : 0]->setChecked(true);

    c.SQuality->setValue(s.Quality > 9 ? 9 : s.Quality);
    WriteRate(c.SCBRRate, s.CBRRate);
    WriteRate(c.SVBRMin, s.VBRSettings.MinRate);
    WriteRate(c.SVBRMax, s.VBRSettings.MaxRate);
    c.SVBRForce->setChecked(s.VBRSettings.HardLimit);
    c.SVBRTag->setChecked(s.VBRSettings.AddTag);
    c.SVBRQual->setValue(s.VBRSettings.Quality > 9 ? 9 : s.VBRSettings.Quality);

    // Indexed by code - 1.
    QRadioButton* const rates[] = {c.SRateA4, c.SRateB4, c.SRateC4, c.SRateA2, c.SRateB2,
                                   c.SRateC2, c.SRateA1, c.SRateB1, c.SRateC1};
    if (s.SampleRate >= 1 && s.SampleRate <= 9)
        rates[s.SampleRate - 1]->setChecked(true); // clears SRateAuto with the rest
    else
        c.SRateAuto->setChecked(true);

    const TFilterSettings& f = s.FilterSettings;
    c.SNoFilters->setChecked(f.NoFilters);
    WriteFilterControl(f.Lowpass, c.SFLPen, c.SFLPfreq);
    WriteFilterControl(f.LowpassWidth, c.SFLPWen, c.SFLPWfreq);
    WriteFilterControl(f.Highpass, c.SFHPen, c.SFHPfreq);
    WriteFilterControl(f.HighpassWidth, c.SFHPWen, c.SFHPwfreq);

    c.SATHOnly->setChecked(s.MaskOptions.ATHOnly);
    c.SNoShort->setChecked(s.MaskOptions.NoShortBlocks);
    c.SVoice->setChecked(s.MaskOptions.VoiceMode);

    const TStreamOptions& o = s.StreamOptions;
    c.SOriginal->setChecked(o.Original);
    c.SCopyrighted->setChecked(o.Copyrighted);
    c.SCRC->setChecked(o.AddCRC);
    c.SRes->setChecked(o.UseBitRes);
    c.SFreeForm->setChecked(o.FreeForm);
    c.SStrictISO->setChecked(o.StrictISO);
}

TFilterValue ReadFilterControl(const QCheckBox* enabled, const QLineEdit* freq)
{
    TFilterValue v{};
    v.Enabled = enabled->isChecked();
    int32_t n = 0;
    const bool ok = ParseNumberText(freq->text(), n);
    v.Freq = uint16_t(uint32_t(n) & 0xFFFFu);
    if (!ok)
        v.Enabled = false;
    return v;
}

void WriteFilterControl(const TFilterValue& value, QCheckBox* enabled, QLineEdit* freq)
{
    enabled->setChecked(value.Enabled);
    freq->setText(QString::number(value.Freq));
}
