// The main window: layout, hints, interlocks, settings through the window,
// and the application's error box and its German Qt texts.
#include "encoder/EncoderProcess.h"
#include "jobs/JobForm.h"
#include "tests/support/ModalScript.h"
#include "tests/ui/WindowTestMain.h"
#include "ui/FerloApplication.h"
#include "ui/MainForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSlider>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <stdexcept>

namespace {

// Enabled, ticked and visible state of every control, to compare runs.
QString Snapshot(const QWidget& w)
{
    QString s;
    for (const QWidget* c : w.findChildren<QWidget*>()) {
        s += c->objectName() + QLatin1Char(c->isEnabled() ? 'e' : 'd') +
             QLatin1Char(c->isVisibleTo(&w) ? 'v' : 'h');
        if (const auto* b = qobject_cast<const QAbstractButton*>(c))
            s += QLatin1Char(b->isChecked() ? '1' : '0');
        if (const auto* l = qobject_cast<const QLabel*>(c))
            s += l->text();
        s += QLatin1Char(';');
    }
    return s;
}

} // namespace

class TestMainForm : public QObject
{
    Q_OBJECT
    std::unique_ptr<TMainForm> form;

private slots:
    void init() { form = std::make_unique<TMainForm>(); }
    void cleanup() { form.reset(); }

    // Layout

    void window()
    {
        QCOMPARE(form->size(), QSize(409, 337));
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form->windowFlags() & Qt::WindowMinimizeButtonHint);
        QCOMPARE(form->windowTitle(), QStringLiteral("Ferlo - Encodereinstellungen"));
        QVERIFY(!form->windowIcon().isNull());
        QVERIFY(!form->BInfo->icon().isNull());
    }

    void controlKinds()
    {
        QVERIFY(form->SPreset->isEditable());
        QCOMPARE(form->SPreset->insertPolicy(), QComboBox::NoInsert);
        QCOMPARE(form->SPreset->maxVisibleItems(), 8);
        QCOMPARE(form->SCBRRate->maxVisibleItems(), 20);
        for (QSlider* bar : {form->SQuality, form->SVBRQual}) {
            QCOMPARE(bar->orientation(), Qt::Horizontal);
            QCOMPARE(bar->minimum(), 0);
            QCOMPARE(bar->maximum(), 9);
            QCOMPARE(bar->tickPosition(), QSlider::TicksBelow);
        }
        QCOMPARE(form->BInfo->focusPolicy(), Qt::NoFocus);
        QVERIFY(form->SRateA1->text().isEmpty());
        QCOMPARE(form->SRateA1->size(), QSize(15, 17));
    }

    // Tab goes through the window's order, each group box's controls in theirs.
    void tabOrder()
    {
        const QStringList expected = {
            "SPreset",  "SMCBR",      "SMVBRnew",  "SCAuto",    "SCJSAuto",   "SQuality",
            "SCBRRate", "SVBRMin",    "SVBRQual",  "SRateC1",   "SRateB1",    "SRateA1",
            "SRateC2",  "SRateA4",    "SRateAuto", "SOriginal", "SStrictISO", "SATHOnly",
            "SVoice",   "SNoFilters", "SFHPfreq",  "SFLPWfreq", "BAdd",       "BDel",
            "SID3",     "SImmed"};
        QStringList seen;
        QWidget* w = form->SPreset;
        do {
            if (expected.contains(w->objectName()) && !seen.contains(w->objectName()))
                seen << w->objectName();
            w = w->nextInFocusChain();
        } while (w != form->SPreset);
        QCOMPARE(seen, expected);
    }

    // Tab enters a radio group at its checked button; the arrows move within
    // the group and select as they go.
    void tabEntersRadioGroupsAtTheCheckedButton()
    {
        TEncoderSettings s = DefaultPreset.Settings;
        s.EncMode = 3;    // VBR (mix)
        s.Channels = 4;   // M/S erzwingen
        s.SampleRate = 3; // 48 kHz / 4
        form->WriteSettingsToControls(s);
        form->UpdateAll();
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->SPreset->setFocus();

        const auto press = [](Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
            QTest::keyClick(QApplication::focusWidget(), key, mods);
            return QApplication::focusWidget()->objectName();
        };
        const QStringList forward = {"SMVBRmix",  "SCForce", "SQuality", "SVBRMin", "SVBRMax",
                                     "SVBRForce", "SVBRTag", "SVBRQual", "SRateC4", "SOriginal"};
        for (const QString& expected : forward)
            QCOMPARE(press(Qt::Key_Tab), expected);
        QCOMPARE(press(Qt::Key_Backtab, Qt::ShiftModifier), QStringLiteral("SRateC4"));
        QCOMPARE(press(Qt::Key_Backtab, Qt::ShiftModifier), QStringLiteral("SVBRQual"));

        form->SCForce->setFocus();
        QCOMPARE(press(Qt::Key_Down), QStringLiteral("SCJSAuto"));
        QVERIFY(form->SCJSAuto->isChecked());
        QCOMPARE(press(Qt::Key_Up), QStringLiteral("SCForce"));
        QVERIFY(form->SCForce->isChecked());
        // The new choice is where Tab now enters the group.
        form->SMVBRmix->setFocus();
        QCOMPARE(press(Qt::Key_Tab), QStringLiteral("SCForce"));
        form->SCJS->setChecked(true);
        form->SMVBRmix->setFocus();
        QCOMPARE(press(Qt::Key_Tab), QStringLiteral("SCJS"));
    }

    void bitrateLists()
    {
        for (QComboBox* box : {form->SCBRRate, form->SVBRMin, form->SVBRMax}) {
            QCOMPARE(box->count(), 18);
            QVERIFY(!box->isEditable());
            QCOMPARE(box->itemText(0), QStringLiteral("    8"));
            QCOMPARE(box->itemText(1), QStringLiteral("  16"));
            QCOMPARE(box->itemText(9), QStringLiteral("  96"));
            QCOMPARE(box->itemText(10), QStringLiteral("112"));
            QCOMPARE(box->itemText(17), QStringLiteral("320"));
        }
    }

    void groupsHoldTheirControls()
    {
        QCOMPARE(form->SCBRBox->geometry(), form->SVBRBox->geometry());
        for (QGroupBox* box : form->findChildren<QGroupBox*>())
            for (QWidget* w : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                QVERIFY2(box->rect().contains(w->geometry()), qPrintable(w->objectName()));
        // Group titles and LPreset bold, everything inside plain.
        QVERIFY(form->SFilterBox->font().bold());
        QVERIFY(form->LPreset->font().bold());
        QVERIFY(!form->SNoFilters->font().bold());
        QVERIFY(!form->SMCBR->font().bold());
        QVERIFY(!form->SPreset->font().bold());
    }

    // Every caption fits its control with the window's font.
    void captionsFit()
    {
        if (QFontInfo(form->font()).family() != QStringLiteral("Tahoma"))
            QSKIP("Tahoma or its metric twin is not installed");
        QStyle* st = form->style();
        const int check = st->pixelMetric(QStyle::PM_IndicatorWidth) +
                          st->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
        const int radio = st->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                          st->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
        for (QAbstractButton* b : form->findChildren<QAbstractButton*>()) {
            if (b->text().isEmpty())
                continue;
            const int text = b->fontMetrics().horizontalAdvance(b->text());
            const int need = qobject_cast<QCheckBox*>(b)      ? check + text
                             : qobject_cast<QRadioButton*>(b) ? radio + text
                                                              : text + 6;
            QVERIFY2(
                need <= b->width(),
                qPrintable(
                    QStringLiteral("%1 %2 > %3").arg(b->objectName()).arg(need).arg(b->width())));
        }
        for (QLabel* l : form->findChildren<QLabel*>())
            QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <= l->width(),
                     qPrintable(l->objectName()));
    }

    void hints()
    {
        QSet<QString> hinted;
        for (int i = 0; i < MainFormHintCount; ++i) {
            const QString text = QString::fromUtf16(MainFormHints[i].Text);
            QVERIFY(text.contains(QLatin1Char('\r')) || !text.contains(QLatin1Char('\n')));
            const QStringList names = QString::fromLatin1(MainFormHints[i].Controls).split(u' ');
            for (const QString& name : names) {
                const QWidget* w = form->findChild<QWidget*>(name);
                QVERIFY2(w, qPrintable(name));
                QString expected = text;
                expected.replace(u'\r', u'\n');
                QCOMPARE(w->toolTip(), expected);
                hinted << name;
            }
        }
        QCOMPARE(hinted.size(), 57); // 43 texts, three of them shared
        for (const QWidget* w : form->findChildren<QWidget*>())
            if (!hinted.contains(w->objectName()))
                QVERIFY2(w->toolTip().isEmpty(), qPrintable(w->objectName()));
        QCOMPARE(form->BInfo->toolTip(),
                 QStringLiteral("Hier darf ruhig mal\ndraufgeklickt werden!\n(Taste F1)"));
    }

    // Interlocks

    void modeShowsItsGroup()
    {
        form->SMABR->setChecked(true);
        QVERIFY(form->SCBRBox->isVisibleTo(form.get()));
        QVERIFY(!form->SVBRBox->isVisibleTo(form.get()));

        form->SCBRRate->setCurrentIndex(13);
        form->SMVBRmix->setChecked(true);
        QVERIFY(!form->SCBRBox->isVisibleTo(form.get()));
        QVERIFY(form->SVBRBox->isVisibleTo(form.get()));
        QCOMPARE(form->SCBRRate->currentIndex(), 13);
        QCOMPARE(int(form->ReadSettingsFromControls().CBRRate), 13);

        form->SMCBR->setChecked(true);
        QVERIFY(form->SCBRBox->isVisibleTo(form.get()));
        QVERIFY(!form->SVBRBox->isVisibleTo(form.get()));
    }

    void labelsFollowTheirControls()
    {
        form->SQuality->setValue(7);
        QCOMPARE(form->LQuality->text(), QStringLiteral("7"));
        form->SVBRQual->setValue(0);
        QCOMPARE(form->LVBRQual->text(), QStringLiteral("0"));
        form->SRateAuto->setChecked(true);
        QCOMPARE(form->LRate->text(), QString(QChar(0x2014)));
        form->SRateB4->setChecked(true);
        QCOMPARE(form->LRate->text(), QStringLiteral("11025 Hz"));
        form->SRateC2->setChecked(true);
        QCOMPARE(form->LRate->text(), QStringLiteral("24000 Hz"));
    }

    void filterTurnsItsWidthOff_data()
    {
        QTest::addColumn<QString>("prefix"); // SFLP or SFHP
        QTest::addColumn<QString>("width");
        QTest::newRow("low-pass") << "SFLP"
                                  << "SFLPWfreq";
        QTest::newRow("high-pass") << "SFHP"
                                   << "SFHPwfreq";
    }
    void filterTurnsItsWidthOff()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, width);
        auto* on = form->findChild<QCheckBox*>(prefix + QStringLiteral("en"));
        auto* freq = form->findChild<QLineEdit*>(prefix + QStringLiteral("freq"));
        auto* widthOn = form->findChild<QCheckBox*>(prefix + QStringLiteral("Wen"));
        auto* widthFreq = form->findChild<QLineEdit*>(width);
        QVERIFY(on && freq && widthOn && widthFreq);

        on->setChecked(true);
        widthOn->setChecked(true);
        QVERIFY(freq->isEnabled() && widthOn->isEnabled() && widthFreq->isEnabled());

        on->setChecked(false);
        QVERIFY(!widthOn->isChecked());
        QVERIFY(!widthOn->isEnabled());
        QVERIFY(!freq->isEnabled());
        QVERIFY(!widthFreq->isEnabled());

        on->setChecked(true);
        QVERIFY(freq->isEnabled());
        QVERIFY(widthOn->isEnabled());
        QVERIFY(!widthOn->isChecked());
        QVERIFY(!widthFreq->isEnabled());

        widthOn->setChecked(true);
        QVERIFY(widthFreq->isEnabled());
    }

    void noFiltersChangesNothing()
    {
        form->SFLPen->setChecked(true);
        form->SFHPen->setChecked(false);
        const QString before = Snapshot(*form);
        form->SNoFilters->setChecked(true);
        form->SNoFilters->setChecked(false);
        QCOMPARE(Snapshot(*form), before);
    }

    void immediateNeedsTags()
    {
        QVERIFY(form->SImmed->isChecked()); // designed state
        QVERIFY(!form->SID3->isChecked());
        QVERIFY(!form->SImmed->isEnabled());
        form->SID3->setChecked(true);
        QVERIFY(form->SImmed->isEnabled());
        form->SImmed->setChecked(false);
        form->SID3->setChecked(false);
        QVERIFY(!form->SImmed->isEnabled());
        QVERIFY(!form->SImmed->isChecked());
        form->SID3->setChecked(true);
        form->SImmed->setChecked(true);
        form->SID3->setChecked(false);
        QVERIFY(form->SImmed->isChecked());
    }

    void updateAllIsIdempotent()
    {
        form->SMVBRold->setChecked(true);
        form->SFHPen->setChecked(true);
        form->SFHPWen->setChecked(true);
        form->SRateA4->setChecked(true);
        const QString once = Snapshot(*form);
        form->UpdateAll();
        form->UpdateAll();
        QCOMPARE(Snapshot(*form), once);
    }

    // Settings through the window

    void startsWithTheDefaultPreset()
    {
        QVERIFY(form->ReadSettingsFromControls() == DefaultPreset.Settings);
    }

    void widthWithoutItsFilterEndsUpOff()
    {
        TEncoderSettings s = DefaultPreset.Settings;
        s.FilterSettings.Lowpass = {false, 15500};
        s.FilterSettings.LowpassWidth = {true, 2325};
        s.FilterSettings.Highpass = {false, 30};
        s.FilterSettings.HighpassWidth = {true, 5};
        form->WriteSettingsToControls(s);
        QVERIFY(!form->SFLPen->isChecked() && !form->SFLPWen->isChecked());
        QVERIFY(!form->SFHPen->isChecked() && !form->SFHPWen->isChecked());
        QCOMPARE(form->SFLPWfreq->text(), QStringLiteral("2325"));
        const TEncoderSettings r = form->ReadSettingsFromControls();
        QCOMPARE(r.FilterSettings.LowpassWidth.Enabled, false);
        QCOMPARE(int(r.FilterSettings.LowpassWidth.Freq), 2325);
        QCOMPARE(r.FilterSettings.HighpassWidth.Enabled, false);
    }

    void roundTripThroughTheWindow()
    {
        QRandomGenerator r(389);
        const auto flag = [&r] { return r.bounded(2) == 1; };
        const auto code = [&r](int n) { return uint8_t(r.bounded(n)); };
        for (int i = 0; i < 300; ++i) {
            TEncoderSettings s{};
            s.EncMode = code(5);
            s.Channels = code(6);
            s.Quality = code(10);
            s.CBRRate = code(18);
            s.VBRSettings = {code(18), code(18), flag(), flag(), code(10)};
            s.SampleRate = code(10);
            TFilterSettings& f = s.FilterSettings;
            f.NoFilters = flag();
            f.Lowpass = {flag(), uint16_t(r.bounded(65536))};
            f.LowpassWidth = {f.Lowpass.Enabled && flag(), uint16_t(r.bounded(65536))};
            f.Highpass = {flag(), uint16_t(r.bounded(65536))};
            f.HighpassWidth = {f.Highpass.Enabled && flag(), uint16_t(r.bounded(65536))};
            s.MaskOptions = {flag(), flag(), flag()};
            s.StreamOptions = {flag(), flag(), flag(), flag(), flag(), flag()};
            form->WriteSettingsToControls(s);
            form->UpdateAll();
            QVERIFY2(form->ReadSettingsFromControls() == s, qPrintable(QString::number(i)));
        }
    }

    // The error box

    void errorInClickHandlerIsShownAndTheWindowGoesOn()
    {
        int clicks = 0;
        // Two plain buttons here, without their preset commands.
        form->BAdd->disconnect();
        form->BDel->disconnect();
        connect(form->BAdd, &QPushButton::clicked, form.get(),
                [] { throw std::runtime_error("Unable to write to Ferlo389.ini"); });
        connect(form->BDel, &QPushButton::clicked, form.get(), [&clicks] { ++clicks; });
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));

        QStringList shown;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&shown] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown << box->windowTitle() + u'|' + box->text() + u'|' +
                             QString::number(int(box->icon()));
                box->close();
            }
        });
        closer.start(20);

        QTest::mouseClick(form->BAdd, Qt::LeftButton);
        QTRY_COMPARE(shown.size(), 1);
        QCOMPARE(shown.first(), QStringLiteral("Ferlo|Unable to write to Ferlo389.ini|%1")
                                    .arg(int(QMessageBox::Critical)));

        QTest::mouseClick(form->BDel, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        form->SMVBRnew->setChecked(true);
        QVERIFY(form->SVBRBox->isVisible());
        QTest::mouseClick(form->BAdd, Qt::LeftButton);
        QTRY_COMPARE(shown.size(), 2);
    }

    // Qt's own texts

    // German like the rest, in an edit's menu and in the job dialog's save
    // dialog with its question before overwriting.
    void qtTextsAreGerman()
    {
        QLineEdit edit;
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList items;
        for (const QAction* a : menu->actions())
            items << a->text();
        QVERIFY2(items.contains(u"&Rückgängig\tStrg+Z"_qs) &&
                     items.contains(u"&Kopieren\tStrg+C"_qs),
                 qPrintable(items.join(u'|')));

        QFile existing(QStringLiteral("Lied.mp3"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        TJobForm jobForm;
        TSaveDialog* dialog = jobForm.SaveDialog();
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setDirectory(QDir::currentPath());
        QStringList texts, question;
        TModalScript script;
        script.Add([&](QWidget*) {
            for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
                texts << dialog->findChild<QLabel*>(QLatin1String(name))->text();
            const auto* buttons = dialog->findChild<QDialogButtonBox*>();
            texts << buttons->button(QDialogButtonBox::Save)->text()
                  << buttons->button(QDialogButtonBox::Cancel)->text();
            dialog->selectFile(existing.fileName());
            dialog->accept(); // asks first; "Nein" keeps the dialog open
            const bool stays = dialog->isVisible();
            dialog->reject();
            QVERIFY(stays);
        });
        script.Add([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            question << box->text() << box->button(QMessageBox::Yes)->text()
                     << box->button(QMessageBox::No)->text();
            QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
        });
        QCOMPARE(dialog->exec(), int(QDialog::Rejected));
        QCOMPARE(texts, QStringList({"Suchen in:", "Datei&name:", "Dateien des Typs:", "S&peichern",
                                     "Abbrechen"}));
        QCOMPARE(question, QStringList({u"Die Datei Lied.mp3 existiert bereits.\n"
                                        u"Soll sie überschrieben werden?"_qs,
                                        "&Ja", "&Nein"}));
    }
};

int main(int argc, char** argv)
{
    return RunWindowTest<TestMainForm>(argc, argv);
}

#include "test_mainform.moc"
