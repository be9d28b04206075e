#include "desktop/Accessible.h"

#include <QAbstractItemView>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr char LinkProperty[] = "ferloLink";
constexpr char LabelForProperty[] = "ferloLabelFor";

// Runs an action's effect once the screen reader has its answer: a modal
// window opened by the action would otherwise hold the answer back until
// it closes.
template <class F> void AfterReply(QWidget* w, F effect)
{
    QTimer::singleShot(0, w, [w, effect] { effect(w); });
}

// A tool button, pressed as Qt's own interface presses it, but after the
// answer.
class TToolButtonAccessible : public QAccessibleWidget
{
public:
    explicit TToolButtonAccessible(QToolButton* button)
        : QAccessibleWidget(button, QAccessible::Button)
    {
    }

    QToolButton* Button() const { return static_cast<QToolButton*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            text = Button()->text().remove(QLatin1Char('&'));
        return text;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = Button()->isDown();
        s.checkable = Button()->isCheckable();
        s.checked = Button()->isChecked();
        return s;
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& action) override
    {
        if (action == pressAction() && Button()->isEnabled())
            AfterReply(Button(), [](QWidget* b) { static_cast<QToolButton*>(b)->click(); });
    }
};

// A label read as part of the controls it labels.
class TLabelForAccessible : public QAccessibleWidget
{
public:
    explicit TLabelForAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        const auto* label = static_cast<const QLabel*>(widget());
        if (t == QAccessible::Name && label->accessibleName().isEmpty())
            return label->text();
        return QAccessibleWidget::text(t);
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        auto found = QAccessibleWidget::relations(match);
        if (match & QAccessible::Labelled)
            for (QObject* control : widget()->property(LabelForProperty).value<QObjectList>())
                if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control))
                    found.append({iface, QAccessible::Labelled});
        return found;
    }
};

// Makes the object's interface anew where one was made before the mark that
// changes it: a widget tells screen readers of its changes as it gets them.
void RemakeInterface(QObject* object, bool (*isNew)(QAccessibleInterface*))
{
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(object);
        made && !isNew(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

// A combo box as Qt presents it, but named like any other control: its
// accessible name, else its label, else its group. The current text is
// its value only.
class TComboAccessible : public QAccessibleWidget
{
public:
    explicit TComboAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QComboBox* Combo() const { return static_cast<QComboBox*>(widget()); }

    int childCount() const override { return Combo()->isEditable() ? 2 : 1; }

    QAccessibleInterface* child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(Combo()->view());
        if (index == 1 && Combo()->isEditable())
            return QAccessible::queryAccessibleInterface(Combo()->lineEdit());
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        if (child->object() == Combo()->view())
            return 0;
        if (Combo()->isEditable() && child->object() == Combo()->lineEdit())
            return 1;
        return -1;
    }

    QAccessibleInterface* focusChild() const override
    {
        return Combo()->isEditable() ? child(1) : nullptr;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return Combo()->currentText();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = Combo()->view()->isVisible();
        s.editable = Combo()->isEditable();
        return s;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }

    void doAction(const QString& action) override
    {
        if (action == showMenuAction() || action == pressAction())
            Combo()->showPopup();
    }
};

// A label that is clicked to open its address.
class TLinkAccessible : public QAccessibleWidget
{
public:
    explicit TLinkAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override
    {
        const auto* label = static_cast<const QLabel*>(widget());
        if (t == QAccessible::Name && label->accessibleName().isEmpty())
            return label->text();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = true;
        return s;
    }

    QStringList actionNames() const override { return {pressAction()}; }

    // As a click with the mouse, so that the window handles it the same way.
    void doAction(const QString& action) override
    {
        if (action != pressAction())
            return;
        AfterReply(widget(), [](QWidget* w) {
            const QPointF at = QRectF(w->rect()).center();
            const QPointF global = w->mapToGlobal(at);
            QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(w, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(w, &release);
        });
    }
};

// A window of the program's own: read as a mere area should it become a
// child.
class TPlainWindowAccessible : public QAccessibleWidget
{
public:
    explicit TPlainWindowAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Window) {}

    QAccessible::Role role() const override
    {
        return widget()->isWindow() ? QAccessible::Window : QAccessible::Client;
    }
};

// The application, whose windows Qt lists without the open popup menus: a
// screen reader walking the tree would not find a context menu or its
// submenus. They come after the windows while they are open.
class TApplicationAccessible : public QAccessibleApplication
{
public:
    int childCount() const override
    {
        return QAccessibleApplication::childCount() + int(OpenMenus().size());
    }

    QAccessibleInterface* child(int index) const override
    {
        const int windows = QAccessibleApplication::childCount();
        if (index < windows)
            return QAccessibleApplication::child(index);
        const QList<QMenu*> menus = OpenMenus();
        return index - windows < menus.size()
                   ? QAccessible::queryAccessibleInterface(menus[index - windows])
                   : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const int found = QAccessibleApplication::indexOfChild(child);
        if (found >= 0 || !child)
            return found;
        const int at = int(OpenMenus().indexOf(qobject_cast<QMenu*>(child->object())));
        return at < 0 ? -1 : QAccessibleApplication::childCount() + at;
    }

private:
    static QList<QMenu*> OpenMenus()
    {
        QList<QMenu*> menus;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible())
                menus << menu;
        return menus;
    }
};

QAccessibleInterface* Factory(const QString& key, QObject* object)
{
    if (object && object == qApp && key == QLatin1String(object->metaObject()->className()))
        return new TApplicationAccessible;
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // A window of the program's own class that Qt would present as a mere
    // area ("filler"); dialogs and Qt's main windows have roles of their own.
    // Never one of Qt's classes: Qt asks about some widgets before they have
    // their parent (a message box's button, as its text is set), and the
    // button would read as a window for good.
    if (key == QLatin1String(object->metaObject()->className()) &&
        !key.startsWith(QLatin1Char('Q')) && widget->windowType() == Qt::Window &&
        !object->inherits("QMainWindow"))
        return new TPlainWindowAccessible(widget);
    if (key == QLatin1String("QComboBox"))
        return new TComboAccessible(static_cast<QComboBox*>(object));
    if (key == QLatin1String("QToolButton"))
        return new TToolButtonAccessible(static_cast<QToolButton*>(object));
    if (key == QLatin1String("QLabel") && object->property(LinkProperty).toBool())
        return new TLinkAccessible(static_cast<QLabel*>(object));
    if (key == QLatin1String("QLabel") && object->property(LabelForProperty).isValid())
        return new TLabelForAccessible(static_cast<QLabel*>(object));
    return nullptr;
}

} // namespace

void InstallAccessibleInterfaces()
{
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(Factory);
        if (qApp)
            RemakeInterface(qApp, [](QAccessibleInterface* i) {
                return dynamic_cast<TApplicationAccessible*>(i) != nullptr;
            });
    }
    installed = true;
}

void MarkAsLink(QLabel* label)
{
    label->setProperty(LinkProperty, true);
    RemakeInterface(label, [](QAccessibleInterface* i) { return i->role() == QAccessible::Link; });
}

void MarkAsLabelFor(QLabel* label, const QList<QWidget*>& controls)
{
    QObjectList objects(controls.begin(), controls.end());
    label->setProperty(LabelForProperty, QVariant::fromValue(objects));
    RemakeInterface(label, [](QAccessibleInterface* i) {
        return dynamic_cast<TLabelForAccessible*>(i) != nullptr;
    });
}
