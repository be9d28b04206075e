/*
 * Supplies Qt's accessibility layer with its own interfaces for combo boxes and for labels marked
 * as links. Qt passes a widget's class name to Factory, which picks the interface, or returns null
 * to leave the widget to Qt. For a label the choice rests on a dynamic property set by MarkAsLink.
 * Qt keeps an interface once it is made, so marking a label also has to discard one made too
 * early.
 */
#include "core/Accessible.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

namespace {

constexpr char LinkProperty[] = "ferloLink";

// A combo box as Qt presents it, but named like any other control: its
// accessible name, else its label, else its group. The current text is
// its value only.
class TComboAccessible : public QAccessibleWidget
{
public:
    explicit TComboAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QComboBox* Combo() const { return static_cast<QComboBox*>(widget()); }

    // Child 0 is the list view and child 1 the line edit, which exists only while the box is
    // editable. childCount, child and indexOfChild must keep to this same numbering, or a screen
    // reader would walk to the wrong part.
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
        // The box counts as expanded for as long as its list view is on screen.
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
        // The visible text serves as the name only when no accessible name was set; a name set
        // explicitly wins through the base class.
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
        // sendEvent delivers at once, so both events can live on the stack. The release carries
        // NoButton as its held buttons, because the left button is already up by then, as with a
        // real mouse.
        QWidget* w = widget();
        const QPointF at = QRectF(w->rect()).center();
        const QPointF global = w->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(w, &release);
    }
};

// Qt tries the class names from the object's own class up through its bases, so a subclass of
// QComboBox gets here under its base's name, and the casts hold for it too. An unmarked label
// returns null and keeps Qt's plain interface.
QAccessibleInterface* Factory(const QString& key, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (key == QLatin1String("QComboBox"))
        return new TComboAccessible(static_cast<QComboBox*>(object));
    if (key == QLatin1String("QLabel") && object->property(LinkProperty).toBool())
        return new TLinkAccessible(static_cast<QLabel*>(object));
    return nullptr;
}

} // namespace

void InstallAccessibleInterfaces()
{
    static bool installed = false;
    if (!installed)
        QAccessible::installFactory(Factory);
    installed = true;
}

void MarkAsLink(QLabel* label)
{
    // The property has to be set before the query below. If the label has no interface yet, the
    // query makes one through Factory, which then already sees the mark; its role is Link and
    // nothing is deleted.
    label->setProperty(LinkProperty, true);
    // A label tells screen readers of its text as it gets it: the plain
    // label's interface made then gives way to the link's.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(label);
        made && made->role() != QAccessible::Link)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}
