/*
 * Tracks whether the keyboard is in use in one watched window and works out the ring's scene
 * rectangle and radius from the active focus item. The event filter turns the keyboard flag on at
 * a key press and off at a mouse or touch press, and turns Enter on a focused button into Space.
 * Window signals and each change of the flag call update, which emits ringChanged only when the
 * visibility, rectangle or radius has changed.
 */
#include "screens/common/keyboard_focus.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace tavro {

namespace {

bool isModifierOnly(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
           || key == Qt::Key_AltGr || key == Qt::Key_CapsLock;
}

bool takesTabFocus(const QQuickItem *item)
{
    // An item with activeFocusOnTab counts at once; otherwise only a Qt Quick control whose
    // focusPolicy includes Qt::TabFocus does.
    if (item->activeFocusOnTab())
        return true;
    // A popup's own surface takes focus to pass it on; the ring belongs on what it holds.
    if (!item->inherits("QQuickControl") || item->inherits("QQuickPopupItem"))
        return false;
    const QVariant policy = item->property("focusPolicy");
    return policy.isValid() && (policy.toInt() & Qt::TabFocus);
}

qreal radiusOf(const QQuickItem *item)
{
    // The item's own focusRingRadius wins, then a positive background radius, otherwise 6; a
    // background radius of 0 falls through to 6.
    const QVariant own = item->property("focusRingRadius");
    if (own.isValid())
        return own.toReal();
    if (const auto *background = item->property("background").value<QQuickItem *>()) {
        const QVariant radius = background->property("radius");
        if (radius.isValid() && radius.toReal() > 0)
            return radius.toReal();
    }
    return 6;
}

} // namespace

KeyboardFocus::KeyboardFocus(QObject *parent)
    : QObject(parent)
{
}

void KeyboardFocus::setWindow(QQuickWindow *window)
{
    if (window == m_window)
        return;
    if (m_window) {
        m_window->removeEventFilter(this);
        // Dropping every connection from the old window stops its focus and animation signals from
        // updating this ring.
        disconnect(m_window, nullptr, this, nullptr);
    }
    m_window = window;
    if (m_window) {
        m_window->installEventFilter(this);
        connect(m_window, &QQuickWindow::activeFocusItemChanged, this, &KeyboardFocus::update);
        // Scrolling and page turns move the focused item without telling anyone.
        connect(m_window, &QQuickWindow::afterAnimating, this, &KeyboardFocus::update);
    }
    Q_EMIT windowChanged();
    update();
}

QQuickItem *KeyboardFocus::ringTarget(QQuickItem *focused)
{
    if (!focused)
        return nullptr;
    const QVariant redirect = focused->property("focusRingTarget");
    // A focusRingTarget property decides alone, even when it holds null: a null value means no
    // ring.
    if (redirect.isValid())
        return redirect.value<QQuickItem *>();
    return takesTabFocus(focused) ? focused : nullptr;
}

bool KeyboardFocus::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        // Only the first non-modifier key sets the flag; later keys skip the update here.
        if (!isModifierOnly(key->key()) && !m_keyboardInUse) {
            m_keyboardInUse = true;
            update();
        }
        // Consuming the Enter keeps it from also reaching the button itself.
        if (pressFocusedButton(key))
            return true;
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        if (m_keyboardInUse) {
            m_keyboardInUse = false;
            update();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// Qt Quick's buttons answer Space only; on a desktop Enter presses the focused button as well.
// The press is handed on as Space so that the button does what its own key does, once.
bool KeyboardFocus::pressFocusedButton(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // Keypad Enter still counts; any other modifier, or an auto-repeat, leaves the key to its
    // item.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || event->isAutoRepeat())
        return false;
    QQuickItem *focused = m_window ? m_window->activeFocusItem() : nullptr;
    if (!focused || !focused->inherits("QQuickAbstractButton") || !focused->isEnabled())
        return false;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // The Space sent to the window passes through this filter again, but it is not Return or
    // Enter, so it goes on to the button.
    QCoreApplication::sendEvent(m_window, &press);
    QCoreApplication::sendEvent(m_window, &release);
    return true;
}

void KeyboardFocus::update()
{
    QQuickItem *target = m_window && m_keyboardInUse ? ringTarget(m_window->activeFocusItem()) : nullptr;
    // A hidden or zero-sized target gives no ring, with an empty rectangle and a radius of 0.
    const bool shown = target && target->isVisible() && target->width() > 0 && target->height() > 0;
    const QRectF ring = shown ? target->mapRectToScene(QRectF(0, 0, target->width(), target->height())) : QRectF();
    const qreal radius = shown ? radiusOf(target) : 0;
    if (shown == m_ringVisible && ring == m_ring && radius == m_ringRadius)
        return;
    m_ringVisible = shown;
    m_ring = ring;
    m_ringRadius = radius;
    Q_EMIT ringChanged();
}

} // namespace tavro
