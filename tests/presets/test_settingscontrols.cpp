// The transfer between a settings record and the settings controls, on bare
// widgets (no interlocks).
#include "presets/SettingsControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSlider>
#include <QTest>

#include <memory>

namespace {

// The controls, grouped as in the window: each radio group has its own parent.
struct TFixture
{
    // Owns the whole widget tree: the controls are children of root or of one of the three group
    // widgets, so deleting root deletes them all. It must stay the first member, because the next
    // initializers use it.
    std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
    QWidget* modes = new QWidget(root.get());
    QWidget* channels = new QWidget(root.get());
    QWidget* rates = new QWidget(root.get());
    // Plain pointers into the tree, null until the constructor fills them. A control added to
    // TSettingsControls needs a line there as well.
    TSettingsControls c{};

    QRadioButton* Radio(QWidget* group) { return new QRadioButton(group); }
    QCheckBox* Check() { return new QCheckBox(root.get()); }
    QLineEdit* Edit() { return new QLineEdit(root.get()); }
    QSlider* Bar()
    {
        auto* s = new QSlider(root.get());
        // The slider limits values to 0 to 9 by itself. The test for out-of-range codes relies on
        // that range.
        s->setRange(0, 9);
        return s;
    }
    QComboBox* Rates()
    {
        auto* b = new QComboBox(root.get());
        // Items are added in table order, so the index in the list is the bitrate code. Adding the
        // first item also selects it, so a fresh list stands at index 0.
        for (int i = 0; i < BitrateCount; ++i)
            b->addItem(QString::number(BitrateTable[i]));
        return b;
    }

    TFixture()
    {
        c.SMCBR = Radio(modes), c.SMABR = Radio(modes), c.SMVBRold = Radio(modes);
        c.SMVBRmix = Radio(modes), c.SMVBRnew = Radio(modes);
        c.SCAuto = Radio(channels), c.SCMono = Radio(channels), c.SCStereo = Radio(channels);
        c.SCJS = Radio(channels), c.SCForce = Radio(channels), c.SCJSAuto = Radio(channels);
        c.SQuality = Bar();
        c.SCBRRate = Rates(), c.SVBRMin = Rates(), c.SVBRMax = Rates();
        c.SVBRForce = Check(), c.SVBRTag = Check();
        c.SVBRQual = Bar();
        c.SRateAuto = Radio(rates);
        c.SRateA1 = Radio(rates), c.SRateA2 = Radio(rates), c.SRateA4 = Radio(rates);
        c.SRateB1 = Radio(rates), c.SRateB2 = Radio(rates), c.SRateB4 = Radio(rates);
        c.SRateC1 = Radio(rates), c.SRateC2 = Radio(rates), c.SRateC4 = Radio(rates);
        c.SNoFilters = Check();
        c.SFLPen = Check(), c.SFLPfreq = Edit(), c.SFLPWen = Check(), c.SFLPWfreq = Edit();
        c.SFHPen = Check(), c.SFHPfreq = Edit(), c.SFHPWen = Check(), c.SFHPwfreq = Edit();
        c.SATHOnly = Check(), c.SNoShort = Check(), c.SVoice = Check();
        c.SOriginal = Check(), c.SCopyrighted = Check(), c.SCRC = Check();
        c.SRes = Check(), c.SFreeForm = Check(), c.SStrictISO = Check();
    }

    // Lets a test select several buttons of one group, or none.
    void FreeGroups()
    {
        for (QWidget* g : {modes, channels, rates})
            for (QRadioButton* b : g->findChildren<QRadioButton*>()) {
                // This has to come before setChecked(false): Qt does not let the checked button of
                // an exclusive group be unchecked.
                b->setAutoExclusive(false);
                b->setChecked(false);
            }
    }

    // Returns all checked buttons rather than the first, so a comparison with a one-element list
    // also proves that no other button of the group is on.
    QList<QRadioButton*> Checked(QWidget* group) const
    {
        QList<QRadioButton*> on;
        for (QRadioButton* b : group->findChildren<QRadioButton*>())
            if (b->isChecked())
                on << b;
        return on;
    }
};

// Stays within what the controls can show: 5 modes, 6 channel codes, 10 sample rates, sliders from
// 0 to 9 and existing list entries. Anything beyond would be limited by the controls and could not
// come back equal. Frequencies cover the full 16 bits, since they are kept as text.
TEncoderSettings RandomSettings(QRandomGenerator& r)
{
    const auto flag = [&r] { return r.bounded(2) == 1; };
    const auto code = [&r](int n) { return uint8_t(r.bounded(n)); };
    const auto filter = [&] { return TFilterValue{flag(), uint16_t(r.bounded(65536))}; };
    TEncoderSettings s{};
    s.EncMode = code(5);
    s.Channels = code(6);
    s.Quality = code(10);
    s.CBRRate = code(BitrateCount);
    s.VBRSettings = {code(BitrateCount), code(BitrateCount), flag(), flag(), code(10)};
    s.SampleRate = code(10);
    s.FilterSettings = {flag(), filter(), filter(), filter(), filter()};
    s.MaskOptions = {flag(), flag(), flag()};
    s.StreamOptions = {flag(), flag(), flag(), flag(), flag(), flag()};
    return s;
}

} // namespace

// Each test builds its own widgets, so there is neither an init slot nor shared state. The
// functions under test get the controls as pointers and need no window on screen.
class TestSettingsControls : public QObject
{
    Q_OBJECT
private slots:
    void readFilter_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("freq");
        QTest::newRow("plain") << true << "15500" << true << 15500;
        QTest::newRow("unticked") << false << "15500" << false << 15500;
        // Text after the number switches the filter off but keeps the digits read so far, so the
        // frequency is still 15500. A section key with a trailing blank behaves differently and
        // falls back to its default.
        QTest::newRow("trailing blank") << true << "15500 " << false << 15500;
        QTest::newRow("unit") << true << "15500Hz" << false << 15500;
        QTest::newRow("empty") << true << "" << false << 0;
        // The dollar sign marks hexadecimal: 3C8C is 12288 + 3072 + 128 + 12 = 15500.
        QTest::newRow("hex") << true << "$3C8C" << true << 15500;
        // Too large a number is still a number, so the filter stays on and the frequency keeps its
        // low 16 bits: 70000 - 65536 = 4464. In the next row -1 becomes 65535 in the same way.
        QTest::newRow("above 16 bits") << true << "70000" << true << 4464;
        QTest::newRow("negative") << true << "-1" << true << 65535;
        QTest::newRow("leading blank") << true << " 30" << true << 30;
    }
    void readFilter()
    {
        QFETCH(bool, ticked);
        QFETCH(QString, text);
        QCheckBox box;
        QLineEdit edit;
        box.setChecked(ticked);
        edit.setText(text);
        const TFilterValue v = ReadFilterControl(&box, &edit);
        QTEST(v.Enabled, "enabled");
        QTEST(int(v.Freq), "freq");
        // Reading leaves the controls as they were.
        QCOMPARE(box.isChecked(), ticked);
        QCOMPARE(edit.text(), text);
    }

    void writeFilterKeepsFrequencyOfDisabledEntry()
    {
        QCheckBox box;
        QLineEdit edit;
        // Ticked beforehand, so the check below shows that writing a disabled filter really clears
        // the box.
        box.setChecked(true);
        WriteFilterControl({false, 2325}, &box, &edit);
        QVERIFY(!box.isChecked());
        QCOMPARE(edit.text(), QStringLiteral("2325"));
        WriteFilterControl({true, 65535}, &box, &edit);
        QVERIFY(box.isChecked());
        QCOMPARE(edit.text(), QStringLiteral("65535"));
    }

    // Each code selects its own button and reads back as itself.
    void codesSelectTheirButtons()
    {
        TFixture f;
        // Starts from valid settings and changes one code at a time, so a wrong button can only
        // come from the code being tested.
        TEncoderSettings s = DefaultPreset.Settings;
        QRadioButton* const modes[] = {f.c.SMCBR, f.c.SMABR, f.c.SMVBRold, f.c.SMVBRmix,
                                       f.c.SMVBRnew};
        for (uint8_t m = 0; m < 5; ++m) {
            s.EncMode = m;
            WriteSettingsToControls(f.c, s);
            QCOMPARE(f.Checked(f.modes), QList<QRadioButton*>{modes[m]});
            QCOMPARE(int(ReadSettingsFromControls(f.c).EncMode), int(m));
        }
        QRadioButton* const channels[] = {f.c.SCAuto, f.c.SCMono,  f.c.SCStereo,
                                          f.c.SCJS,   f.c.SCForce, f.c.SCJSAuto};
        for (uint8_t ch = 0; ch < 6; ++ch) {
            s.Channels = ch;
            WriteSettingsToControls(f.c, s);
            QCOMPARE(f.Checked(f.channels), QList<QRadioButton*>{channels[ch]});
            QCOMPARE(int(ReadSettingsFromControls(f.c).Channels), int(ch));
        }
        // Index = SampleRate code.
        QRadioButton* const rates[] = {f.c.SRateAuto, f.c.SRateA4, f.c.SRateB4, f.c.SRateC4,
                                       f.c.SRateA2,   f.c.SRateB2, f.c.SRateC2, f.c.SRateA1,
                                       f.c.SRateB1,   f.c.SRateC1};
        for (uint8_t code = 0; code < 10; ++code) {
            s.SampleRate = code;
            WriteSettingsToControls(f.c, s);
            QCOMPARE(f.Checked(f.rates), QList<QRadioButton*>{rates[code]});
            QCOMPARE(int(ReadSettingsFromControls(f.c).SampleRate), int(code));
        }
    }

    void outOfRangeCodesAreAbsorbed()
    {
        TFixture f;
        TEncoderSettings s = DefaultPreset.Settings;
        // The valid modes end at 4, the channel codes at 5, the sample rates at 9 and the bitrate
        // codes at 17. MaxRate is set to 17 on purpose, as the highest value that must pass
        // unchanged.
        s.EncMode = 7;
        s.Channels = 6;
        s.Quality = 15;
        s.VBRSettings.Quality = 200;
        s.SampleRate = 12;
        s.CBRRate = 18;
        s.VBRSettings.MinRate = 255;
        s.VBRSettings.MaxRate = 17;
        // Selects another rate first, so SRateAuto has to be chosen actively for the unknown code
        // 12; leaving the group untouched would fail.
        f.c.SRateA2->setChecked(true);
        WriteSettingsToControls(f.c, s);
        QCOMPARE(f.Checked(f.modes), QList<QRadioButton*>{f.c.SMCBR});
        QCOMPARE(f.Checked(f.channels), QList<QRadioButton*>{f.c.SCAuto});
        QCOMPARE(f.Checked(f.rates), QList<QRadioButton*>{f.c.SRateAuto});
        QCOMPARE(f.c.SQuality->value(), 9);
        QCOMPARE(f.c.SCBRRate->currentIndex(), 17); // shown as the highest rate
        QCOMPARE(f.c.SVBRMin->currentIndex(), 17);

        // The original codes are not kept anywhere: reading returns what the controls now show, so
        // an invalid record comes back as a valid one.
        const TEncoderSettings r = ReadSettingsFromControls(f.c);
        QCOMPARE(int(r.EncMode), 0);
        QCOMPARE(int(r.Channels), 0);
        QCOMPARE(int(r.Quality), 9);
        QCOMPARE(int(r.VBRSettings.Quality), 9);
        QCOMPARE(int(r.SampleRate), 0);
        QCOMPARE(int(r.CBRRate), 17);
        QCOMPARE(int(r.VBRSettings.MinRate), 17);
        QCOMPARE(int(r.VBRSettings.MaxRate), 17);
    }

    // Later buttons win; no selection gives the first code.
    void readOrder()
    {
        TFixture f;
        // Normally only one button of a group can be on. Lifting that rule makes it possible to
        // see which button the reader prefers.
        f.FreeGroups();
        QCOMPARE(int(ReadSettingsFromControls(f.c).EncMode), 0);
        f.c.SMABR->setChecked(true);
        f.c.SMVBRnew->setChecked(true);
        QCOMPARE(int(ReadSettingsFromControls(f.c).EncMode), 4);

        QCOMPARE(int(ReadSettingsFromControls(f.c).Channels), 0);
        // The higher code is checked first and SCMono second, yet the result is 5. The order of
        // clicking does not matter, only the order in which the reader looks.
        f.c.SCJSAuto->setChecked(true);
        f.c.SCMono->setChecked(true);
        QCOMPARE(int(ReadSettingsFromControls(f.c).Channels), 5);

        QCOMPARE(int(ReadSettingsFromControls(f.c).SampleRate), 0);
        f.c.SRateA1->setChecked(true);
        f.c.SRateC4->setChecked(true);
        // SRateA1 alone would read as 7 and SRateC4 as 3. The result is 3, so the larger code does
        // not win by itself.
        QCOMPARE(int(ReadSettingsFromControls(f.c).SampleRate), 3);
        f.c.SRateAuto->setChecked(true); // automatic beats any grid button
        QCOMPARE(int(ReadSettingsFromControls(f.c).SampleRate), 0);
    }

    void rateListWithoutSelectionReadsAsZero()
    {
        TFixture f;
        // Index -1 means no selection. Cast straight to a byte it would become 255, which is not a
        // bitrate code, so the reader has to turn it into 0.
        f.c.SVBRMax->setCurrentIndex(-1);
        QCOMPARE(int(ReadSettingsFromControls(f.c).VBRSettings.MaxRate), 0);
    }

    void roundTripOfRandomRecords()
    {
        // One set of controls serves all 500 records, so a control that a write failed to update
        // would still show the previous record.
        TFixture f;
        // The fixed seed gives the same records on each run, and the index printed on failure is
        // enough to find the record again.
        QRandomGenerator r(20011);
        for (int i = 0; i < 500; ++i) {
            const TEncoderSettings s = RandomSettings(r);
            WriteSettingsToControls(f.c, s);
            QVERIFY2(ReadSettingsFromControls(f.c) == s, qPrintable(QString::number(i)));
        }
    }
};

// Supplies main with an application object, which widgets need before they can be created. The
// tests here therefore run as a program of their own.
QTEST_MAIN(TestSettingsControls)
#include "test_settingscontrols.moc"
