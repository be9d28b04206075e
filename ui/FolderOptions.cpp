#include "ui/FolderOptions.h"

#include "jobs/FolderScan.h"
#include "jobs/OutputPath.h"
#include "presets/GeneralOptions.h"
#include "presets/IniFile.h"

#include <QActionGroup>
#include <QDir>
#include <QFileDialog>
#include <QMenu>

bool IncludeFoldersForStart = false;
QString OutputFolderForStart;
bool OutputFolderGiven = false;

namespace {

// What the file gets at exit: what it held, or what the menu chose.
bool StoredIncludeFolders = false;
QString StoredOutputFolder;

const QString IncludeTitle = QStringLiteral("Ordner mit Unterordnern aufnehmen");
const QString OutputTitle = QStringLiteral("Ausgabeordner …");
const QString BesideText = QStringLiteral("neben der Quelldatei");
const QString ChooseText = QStringLiteral("Ordner auswählen …");

void FillOutputMenu(QMenu* sub, QWidget* window)
{
    sub->clear();
    auto* group = new QActionGroup(sub);
    group->setExclusive(true);
    QAction* beside = sub->addAction(BesideText);
    beside->setCheckable(true);
    beside->setChecked(OutputFolder.isEmpty());
    beside->setActionGroup(group);
    QObject::connect(beside, &QAction::triggered, sub, [] { ChooseOutputFolder(QString()); });
    if (!OutputFolder.isEmpty()) {
        QAction* current = sub->addAction(QDir::toNativeSeparators(OutputFolder));
        current->setCheckable(true);
        current->setChecked(true);
        current->setActionGroup(group);
    }
    sub->addSeparator();
    QAction* choose = sub->addAction(ChooseText);
    choose->setObjectName(QStringLiteral("ChooseOutputFolder"));
    QObject::connect(choose, &QAction::triggered, window, [window] {
        QFileDialog dialog(window, QStringLiteral("Ausgabeordner auswählen"));
        dialog.setObjectName(QStringLiteral("OutputFolderDialog"));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setDirectory(OutputFolder.isEmpty()
                                ? QDir::currentPath()
                                : ExistingFolderOf(OutputFolder + QLatin1String("/x")));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            ChooseOutputFolder(QDir::toNativeSeparators(dialog.selectedFiles().first()));
    });
}

} // namespace

TStartFolderOptions StartFolderOptions(const IniFile& file, const QString& section,
                                       bool includeForStart, bool outputGiven,
                                       const QString& outputForStart)
{
    TStartFolderOptions o;
    o.StoredIncludeFolders = ReadIncludeFolders(file, section);
    o.StoredOutputFolder = ReadOutputFolder(file, section);
    o.IncludeFolders = includeForStart || o.StoredIncludeFolders;
    o.OutputFolder = outputGiven ? outputForStart : o.StoredOutputFolder;
    return o;
}

void ReadFolderOptions(const IniFile& file, const QString& section)
{
    const TStartFolderOptions o = StartFolderOptions(file, section, IncludeFoldersForStart,
                                                     OutputFolderGiven, OutputFolderForStart);
    StoredIncludeFolders = o.StoredIncludeFolders;
    StoredOutputFolder = o.StoredOutputFolder;
    IncludeFolders = o.IncludeFolders;
    OutputFolder = o.OutputFolder;
}

std::vector<std::pair<QString, QString>> FolderOptionsEntries()
{
    return {{IncludeFoldersKey, IniFile::BoolText(StoredIncludeFolders)},
            {OutputFolderKey, OutputFolderText(StoredOutputFolder)}};
}

void ChooseIncludeFolders(bool on)
{
    IncludeFolders = StoredIncludeFolders = on;
}

void ChooseOutputFolder(const QString& folder)
{
    OutputFolder = StoredOutputFolder = folder;
}

void AddFolderOptionsMenu(QMenu* menu, QWidget* window)
{
    // Letters that the edits' own menus leave free: O and B.
    QAction* include = menu->addAction(QStringLiteral("&") + IncludeTitle);
    include->setObjectName(QStringLiteral("IncludeFoldersAction"));
    include->setCheckable(true);
    include->setChecked(IncludeFolders);
    // A choice by the user only: the refresh below changes the tick, not the file.
    QObject::connect(include, &QAction::triggered, menu, [](bool on) { ChooseIncludeFolders(on); });
    QObject::connect(menu, &QMenu::aboutToShow, include,
                     [include] { include->setChecked(IncludeFolders); });

    QMenu* sub = menu->addMenu(QString(OutputTitle).insert(5, u'&'));
    sub->setObjectName(QStringLiteral("OutputFolderMenu"));
    sub->setWindowTitle(QStringLiteral("Ausgabeordner"));
    QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, window] { FillOutputMenu(sub, window); });
    FillOutputMenu(sub, window);
}
