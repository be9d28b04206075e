#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>

// Qt's file dialog keeps its history in ~/.config/QtProject.conf whenever one
// is destroyed. The program keeps such settings out of files
// (TFerloApplication); a test of the dialogs without that application does
// the same, so that the suite leaves nothing in the home folder.
inline void KeepQtSettingsOutOfFiles()
{
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        for (QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, QProcess::nullDevice());
}
