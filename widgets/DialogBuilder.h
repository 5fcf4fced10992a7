#pragma once
// Makes a dialog template's controls: each one a child of the dialog, with
// its control id and its rectangle in the dialog's units, in the order the
// template lists them (the order is the tab order).
#include "widgets/DialogUnits.h"

#include <QLabel>
#include <QPushButton>

#include <utility>

namespace sabeli::ui {

// A rectangle in dialog units, as a template gives it.
struct UnitRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Which key a push button answers in its dialog.
enum class ButtonKey {
    Dialog,  // the dialog's own rule: Enter presses the focused button
    Default, // Enter presses it wherever the focus is
    None,    // Enter never presses it
};

// Where a caption stands against the point it is given; it is sized to its
// text unless Unsized.
enum class CaptionPlace {
    At,       // its top left corner on the point
    Raised,   // two pixels higher: its text's baseline on the box beside it
    Unsized,  // on the point, keeping a new widget's size
};

class DialogBuilder {
public:
    // Units of the dialog's font as it is now: set the font first.
    explicit DialogBuilder(QWidget *dialog);

    const DialogUnits &units() const { return m_units; }
    QRect pixels(const UnitRect &at) const { return m_units.rect(at.x, at.y, at.width, at.height); }

    // A control of type T, made with `args` and the dialog as its parent.
    template <class T, class... Args>
    T *control(int id, const UnitRect &at, Args &&...args) {
        return controlAt<T>(id, pixels(at), std::forward<Args>(args)...);
    }
    // The same at a rectangle in pixels, for the few controls placed by a
    // picture's size instead of the template.
    template <class T, class... Args>
    T *controlAt(int id, const QRect &pixelRect, Args &&...args) {
        T *w = makeAt<T>(pixelRect, std::forward<Args>(args)...);
        setControlId(w, id);
        return w;
    }

    // A control no code looks up: a frame, a fixed caption.
    template <class T, class... Args>
    T *make(const UnitRect &at, Args &&...args) {
        return makeAt<T>(pixels(at), std::forward<Args>(args)...);
    }
    template <class T, class... Args>
    T *makeAt(const QRect &pixelRect, Args &&...args) {
        auto *w = new T(std::forward<Args>(args)..., m_dialog);
        w->setGeometry(pixelRect);
        return w;
    }

    // A caption sized to its text at a point in dialog units.
    QLabel *caption(const QString &text, int x, int y, CaptionPlace place = CaptionPlace::At);
    // A caption sized to its text, centred on a row of `height` units at `y`.
    QLabel *rowCaption(const QString &text, int x, int y, int height);
    QLabel *label(const QString &text, const UnitRect &at) { return make<QLabel>(at, text); }

    QPushButton *button(int id, const QString &text, const UnitRect &at, ButtonKey key = ButtonKey::Dialog) {
        return buttonAt(id, text, pixels(at), key);
    }
    QPushButton *buttonAt(int id, const QString &text, const QRect &pixelRect, ButtonKey key = ButtonKey::Dialog);

    // A button whose click calls `slot` of `receiver`.
    template <class Receiver, class Slot>
    QPushButton *button(int id, const QString &text, const UnitRect &at, const Receiver *receiver, Slot slot,
                        ButtonKey key = ButtonKey::Dialog) {
        return connected(button(id, text, at, key), receiver, slot);
    }
    template <class Receiver, class Slot>
    QPushButton *buttonAt(int id, const QString &text, const QRect &pixelRect, const Receiver *receiver, Slot slot,
                          ButtonKey key = ButtonKey::Dialog) {
        return connected(buttonAt(id, text, pixelRect, key), receiver, slot);
    }

private:
    template <class Receiver, class Slot>
    static QPushButton *connected(QPushButton *b, const Receiver *receiver, Slot slot) {
        QObject::connect(b, &QPushButton::clicked, receiver, slot);
        return b;
    }

    QWidget *m_dialog;
    DialogUnits m_units;
};

} // namespace sabeli::ui
