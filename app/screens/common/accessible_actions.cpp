#include "screens/common/accessible_actions.h"

#include <QAccessible>
#include <QFileInfo>
#include <QQmlProperty>
#include <QQuickItem>
#include <QRegularExpression>
#include <QUrl>
#include <QMetaMethod>
#include <QObject>
#include <QPointer>

namespace tavro {

namespace {

// Qt 6.4 lists "Press" on its controls, but over AT-SPI the press reaches nothing: the accessible
// item runs a connected `Accessible.onPressAction` or else an `accessiblePressAction()` method,
// and the controls keep theirs private. So each control gets the handler QML would give it, made
// when a screen reader first asks about the control (and so before it can press anything).

// How many handlers an action signal has, QML's `Accessible.on...Action` handlers included. The
// count is protected in QObject; named through a class that makes it public, any object answers.
struct ReceiverCount : QObject {
    using QObject::receivers;
};

/// Runs a control's own behaviour for a screen reader's actions; lives as a child of the control.
class AccessibleActions : public QObject {
    Q_OBJECT

public:
    AccessibleActions(QObject *control, QObject *attached) : QObject(control), m_attached(attached) {}

public Q_SLOTS:
    void press()
    {
        if (!handledHere(SIGNAL(pressAction())))
            return;
        QObject *control = parent();
        if (control->inherits("QQuickComboBox")) {
            if (auto *popup = control->property("popup").value<QObject *>())
                QMetaObject::invokeMethod(popup, "open");
            return;
        }
        click();
    }
    void toggle()
    {
        if (handledHere(SIGNAL(toggleAction())))
            click();
    }

    // A slider moves by its step as the arrow keys move it, and says so as a drag does ("moved"),
    // which is what the screens listen to; a scroll bar has no "moved" and needs none.
    void increase()
    {
        if (handledHere(SIGNAL(increaseAction())))
            step("increase");
    }
    void decrease()
    {
        if (handledHere(SIGNAL(decreaseAction())))
            step("decrease");
    }

    /// The value interface reads the range under the names of Qt Quick 1's slider.
    void copyRange()
    {
        QObject *control = parent();
        control->setProperty("minimumValue", control->property("from"));
        control->setProperty("maximumValue", control->property("to"));
    }

private:
    // An item whose QML handles the action itself keeps its own meaning of it. The handler is
    // bound after the item is first reported to the screen reader (when this object is made), so
    // it is looked for when the action comes.
    bool handledHere(const char *action) const
    {
        return parent()->property("enabled").toBool() && (m_attached->*&ReceiverCount::receivers)(action) == 1;
    }

    // What a mouse click does: a checkable button changes first, then reports the click (a menu
    // item turns its click into "triggered" and closes its menu).
    void click()
    {
        QObject *control = parent();
        if (control->property("checkable").toBool()) {
            QMetaObject::invokeMethod(control, "toggle");
            QMetaObject::invokeMethod(control, "toggled");
        }
        QMetaObject::invokeMethod(control, "clicked");
    }

    void step(const char *method)
    {
        QObject *control = parent();
        QMetaObject::invokeMethod(control, method);
        if (control->metaObject()->indexOfSignal("moved()") >= 0)
            QMetaObject::invokeMethod(control, "moved");
    }

    QObject *m_attached;
};

/// Names a combo box's text field after the text the box shows, as it changes; a child of the box.
class ComboFieldName : public QObject {
    Q_OBJECT

public:
    ComboFieldName(QObject *box, QObject *fieldAttached) : QObject(box), m_fieldAttached(fieldAttached) {}

public Q_SLOTS:
    void follow()
    {
        if (m_fieldAttached)
            m_fieldAttached->setProperty("name", parent()->property("displayText"));
    }

private:
    QPointer<QObject> m_fieldAttached;
};

/// The `Accessible` attached object: a child of its item, made by the control itself once
/// accessibility is on, or by the QML that sets any `Accessible.` property.
QObject *attachedAccessible(QObject *item)
{
    for (QObject *child : item->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child;
    }
    return nullptr;
}

QMetaMethod methodOf(const QObject *object, const char *signature)
{
    const QMetaObject *meta = object->metaObject();
    return meta->method(meta->indexOfMethod(signature));
}

void connectAction(QObject *attached, const char *action, AccessibleActions *actions, const char *slot)
{
    const QMetaMethod signal = methodOf(attached, action);
    if (signal.isValid())
        QObject::connect(attached, signal, actions, methodOf(actions, slot));
}

void addActions(QObject *control, QObject *attached)
{
    auto *actions = new AccessibleActions(control, attached);
    if (control->inherits("QQuickSlider") || control->inherits("QQuickScrollBar")) {
        connectAction(attached, "increaseAction()", actions, "increase()");
        connectAction(attached, "decreaseAction()", actions, "decrease()");
        if (control->inherits("QQuickSlider")) {
            actions->copyRange();
            QObject::connect(control, SIGNAL(fromChanged()), actions, SLOT(copyRange()));
            QObject::connect(control, SIGNAL(toChanged()), actions, SLOT(copyRange()));
        }
        return;
    }
    connectAction(attached, "pressAction()", actions, "press()");
    if (control->property("checkable").toBool())
        connectAction(attached, "toggleAction()", actions, "toggle()");
}

/// A button that shows only an icon (as the "up" button of Qt's own file dialog) is named after
/// the first word of its icon's file: "up-icon-thick-square.png" reads "Up".
QString iconName(QObject *button)
{
    const QString path = QQmlProperty::read(button, QStringLiteral("icon.source")).toUrl().path();
    QString name = QFileInfo(path).baseName().section(QRegularExpression(QStringLiteral("[-_ ]")), 0, 0);
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

/// The combo box whose own text field this is, or null. The style draws a combo box's text in a
/// text field that the box holds as its content item.
QObject *comboBoxShowing(QObject *object)
{
    auto *field = qobject_cast<QQuickItem *>(object);
    QQuickItem *box = field && object->inherits("QQuickTextInput") ? field->parentItem() : nullptr;
    if (!box || !box->inherits("QQuickComboBox") || box->property("contentItem").value<QQuickItem *>() != field)
        return nullptr;
    return box;
}

/// Names what QML made without a name: the scroll bars of a ScrollView, the text fields of combo
/// boxes, and the icon buttons and scroll bars of Qt's own dialogs, which Tavro's QML cannot reach.
void nameUnnamed(QObject *object, QObject *attached)
{
    QString name;
    if (QObject *box = comboBoxShowing(object)) {
        // Read as part of its box, so it goes by the box's name; a box without one (in Qt's own
        // dialogs) by its text, which may come only after a screen reader first met the field.
        const QObject *boxAttached = attachedAccessible(box);
        name = boxAttached ? boxAttached->property("name").toString() : QString();
        if (name.isEmpty()) {
            auto *follower = new ComboFieldName(box, attached);
            QObject::connect(box, SIGNAL(displayTextChanged()), follower, SLOT(follow()));
            follower->follow();
            return;
        }
    } else if (object->inherits("QQuickScrollBar"))
        name = object->property("orientation").toInt() == Qt::Vertical ? QStringLiteral("Scroll up and down")
                                                                        : QStringLiteral("Scroll sideways");
    else if (object->inherits("QQuickAbstractButton") && object->property("text").toString().isEmpty())
        name = iconName(object);
    if (!name.isEmpty())
        attached->setProperty("name", name);
}

bool isControl(const QObject *object)
{
    return object->inherits("QQuickAbstractButton") || object->inherits("QQuickComboBox")
           || object->inherits("QQuickSlider") || object->inherits("QQuickScrollBar");
}

// A factory that never makes an interface: it is asked first, for each object the first time an
// assistive tool reaches it, and hands the object on to Qt Quick's own factory.
QAccessibleInterface *addControlActions(const QString &, QObject *object)
{
    if (!object || object->findChild<AccessibleActions *>(QString(), Qt::FindDirectChildrenOnly))
        return nullptr;
    QObject *attached = attachedAccessible(object);
    if (!attached)
        return nullptr;
    // Qt 6.4 calls every container a list of page tabs, and no role set from outside overrides
    // it. A dialog's row of buttons (or a file dialog's path) is no such thing: the container
    // leaves the tree, and its buttons join the dialog.
    if (object->inherits("QQuickContainer") && !object->inherits("QQuickTabBar")) {
        attached->setProperty("ignored", true);
        return nullptr;
    }
    if (attached->property("name").toString().isEmpty())
        nameUnnamed(object, attached);
    if (isControl(object))
        addActions(object, attached);
    return nullptr;
}

} // namespace

void installAccessibleActions()
{
    QAccessible::installFactory(addControlActions);
}

} // namespace tavro

#include "accessible_actions.moc"
