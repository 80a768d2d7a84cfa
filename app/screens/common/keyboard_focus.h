#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>

namespace tavro {

/// The keyboard's side of one window, for QML: where the focus ring goes and whether it shows, and
/// Enter or Return on a focused button pressing it as Space does.
///
/// The ring shows while the keyboard is in use (from a key that moves the focus until the next
/// mouse or touch press) and the focused item is one a user tabs to or a control that takes focus.
/// An item can point the ring elsewhere with a `focusRingTarget` property (a grid names its current
/// card), and round it with `focusRingRadius`. The rectangle is in the window's coordinates and
/// follows the item as it moves, re-read after every animation step of the window.
/// Lives on the GUI thread; it watches the window only while both exist.
class KeyboardFocus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool ringVisible READ ringVisible NOTIFY ringChanged)
    Q_PROPERTY(QRectF ring READ ring NOTIFY ringChanged)
    Q_PROPERTY(qreal ringRadius READ ringRadius NOTIFY ringChanged)

public:
    explicit KeyboardFocus(QObject *parent = nullptr);

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);
    bool ringVisible() const { return m_ringVisible; }
    QRectF ring() const { return m_ring; }
    qreal ringRadius() const { return m_ringRadius; }

    /// The item the ring is drawn around for a focused item, or null for none.
    static QQuickItem *ringTarget(QQuickItem *focused);

Q_SIGNALS:
    void windowChanged();
    void ringChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();
    bool pressFocusedButton(QKeyEvent *event);

    QPointer<QQuickWindow> m_window;
    bool m_keyboardInUse = false;
    bool m_ringVisible = false;
    QRectF m_ring;
    qreal m_ringRadius = 0;
};

} // namespace tavro
