#include "ui/ParallelRunsMenu.h"

#include "encoder/ParallelRuns.h"
#include "presets/GeneralOptions.h"
#include "presets/IniFile.h"

#include <QAbstractSpinBox>
#include <QActionGroup>
#include <QApplication>
#include <QChildEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

int ParallelRunsForStart = -1;

namespace {

// What the file gets at exit: what it held, or what the menu chose.
int StoredParallelRuns = 1;

const QString MenuTitle = QStringLiteral("Gleichzeitig codieren");
// G is free in an edit's own menu.
const QString MenuEntry = QStringLiteral("&Gleichzeitig codieren");

bool IsEdit(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           (qobject_cast<const QComboBox*>(w) && static_cast<const QComboBox*>(w)->isEditable());
}

// Shows the menu for context menu requests that reach the window, and turns
// the keys for a context menu into such a request at the focused control.
// An edit shows its own menu, and the window's entries below it, whatever
// joined the window's menu: each is then the menu key (or Shift+F10) and
// its underlined letter away, from wherever the focus is.
class TMenuRequests : public QObject
{
public:
    TMenuRequests(QWidget* window, QMenu* menu) : QObject(window), m_window(window), m_menu(menu)
    {
        // Every edit, also those inside a combo or spin box: their menus
        // are made as children of the line edit.
        for (QLineEdit* edit : window->findChildren<QLineEdit*>())
            edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::ChildPolished && o != m_window) {
            // The edit's menu, about to be shown for the first time.
            auto* menu = qobject_cast<QMenu*>(static_cast<QChildEvent*>(e)->child());
            if (menu && menu != m_menu && !m_menu->actions().isEmpty()) {
                menu->addSeparator();
                menu->addActions(m_menu->actions());
            }
            return false;
        }
        if (o != m_window)
            return false;
        if (e->type() == QEvent::ContextMenu) {
            const auto* c = static_cast<QContextMenuEvent*>(e);
            // An edit that passes its request on still gets no menu of ours.
            if (InEdit(c->reason() == QContextMenuEvent::Mouse
                           ? QApplication::widgetAt(c->globalPos())
                           : QApplication::focusWidget()))
                return false;
            m_menu->popup(c->globalPos());
            // By keys, the first entry is ready for Enter or the right arrow.
            if (c->reason() == QContextMenuEvent::Keyboard && !m_menu->actions().isEmpty())
                m_menu->setActiveAction(m_menu->actions().first());
            return true;
        }
        if (e->type() == QEvent::KeyPress) {
            const auto* k = static_cast<QKeyEvent*>(e);
            const bool menuKey = k->key() == Qt::Key_Menu && k->modifiers() == Qt::NoModifier;
            const bool shiftF10 = k->key() == Qt::Key_F10 && k->modifiers() == Qt::ShiftModifier;
            if (!menuKey && !shiftF10)
                return false;
            // Where the focus is: an edit shows its own menu; for anything
            // else the window's comes, even where the control would keep the
            // request to itself (a combo box without an edit does).
            QWidget* at = QApplication::focusWidget();
            if (!at || !m_window->isAncestorOf(at))
                at = m_window;
            const QPoint pos = at->rect().center();
            QContextMenuEvent request(QContextMenuEvent::Keyboard, pos, at->mapToGlobal(pos));
            QApplication::sendEvent(InEdit(at) ? at : m_window, &request);
            return true;
        }
        return false;
    }

private:
    bool InEdit(QWidget* w) const
    {
        for (; w && w != m_window; w = w->parentWidget())
            if (IsEdit(w))
                return true;
        return false;
    }

    QWidget* m_window;
    QMenu* m_menu;
};

void FillChoices(QMenu* sub)
{
    sub->clear();
    auto* group = new QActionGroup(sub);
    group->setExclusive(true);
    for (const auto& [value, text] : ParallelRunsChoices(ProcessorCores(), ParallelRuns)) {
        QAction* a = sub->addAction(text);
        a->setCheckable(true);
        a->setChecked(value == ParallelRuns);
        a->setActionGroup(group);
        const int chosen = value;
        QObject::connect(a, &QAction::triggered, sub, [chosen] { ChooseParallelRuns(chosen); });
    }
}

} // namespace

void ReadParallelRunsOption(const IniFile& file, const QString& section)
{
    StoredParallelRuns = ReadParallelRuns(file, section);
    ParallelRuns = ParallelRunsForStart >= 0 ? ParallelRunsForStart : StoredParallelRuns;
}

std::pair<QString, QString> ParallelRunsEntry()
{
    return {ParallelRunsKey, IniFile::IntegerText(StoredParallelRuns)};
}

void ChooseParallelRuns(int value)
{
    ParallelRuns = StoredParallelRuns = ParallelRunsOf(value);
}

std::vector<std::pair<int, QString>> ParallelRunsChoices(int cores, int current)
{
    std::vector<std::pair<int, QString>> choices{{1, QStringLiteral("1 (nacheinander)")}};
    bool currentShown = current == 1 || current == 0;
    for (int n : {2, 4, 8}) {
        if (!currentShown && current < n && current > choices.back().first) {
            choices.emplace_back(current, QString::number(current));
            currentShown = true;
        }
        if (n <= cores) {
            choices.emplace_back(n, QString::number(n));
            currentShown = currentShown || n == current;
        }
    }
    if (!currentShown)
        choices.emplace_back(current, QString::number(current));
    choices.emplace_back(0, QStringLiteral("alle Kerne (%1)").arg(cores));
    return choices;
}

QMenu* InstallParallelRunsMenu(QWidget* window)
{
    auto* menu = new QMenu(window);
    QMenu* sub = menu->addMenu(MenuEntry);
    sub->setObjectName(QStringLiteral("ParallelRunsMenu"));
    sub->setWindowTitle(MenuTitle); // what a screen reader names the open menu
    QObject::connect(sub, &QMenu::aboutToShow, sub, [sub] { FillChoices(sub); });
    // Filled now as well: a screen reader may look before it is opened.
    FillChoices(sub);
    window->setContextMenuPolicy(Qt::DefaultContextMenu);
    window->installEventFilter(new TMenuRequests(window, menu));
    return menu;
}
