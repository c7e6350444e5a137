/*
 * Shapes what assistive technology sees of the main window. A factory registered with Qt is asked
 * for an object's accessible interface: it gives an emblem one that can be pressed, and gives
 * plain widgets in the window named Form1 one that hides marked children. The mark is a dynamic
 * property, read afresh on each query.
 */
#include "WindowAccessibility.h"

#include "Emblem.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace kalvero {

namespace {

const char* const DecorativeProperty = "kalveroDecorative";

bool Listed(const QObject* child) {
    const auto* control = qobject_cast<const QWidget*>(child);
    // A control without the property yields an invalid QVariant, which reads as false, so unmarked
    // children stay listed.
    return control != nullptr && !control->isWindow() &&
           !control->property(DecorativeProperty).toBool();
}

// A widget whose accessible children leave out decoration; a top-level one is a frame.
class WithoutDecoration : public QAccessibleWidget {
  public:
    explicit WithoutDecoration(QWidget* control)
        : QAccessibleWidget(control,
                            control->isWindow() ? QAccessible::Window : QAccessible::Client) {}

    int childCount() const override { return static_cast<int>(Children().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> children = Children();
        if (index < 0 || index >= children.size()) {
            return nullptr;
        }
        return QAccessible::queryAccessibleInterface(children.at(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // A child that is filtered out is not found and also gives -1.
        return child == nullptr ? -1 : Children().indexOf(child->object());
    }

  private:
    // Rebuilt on each call, so count, index and lookup share one filter and order.
    QList<QWidget*> Children() const {
        QList<QWidget*> children;
        for (QObject* object : widget()->children()) {
            if (Listed(object)) {
                children.append(static_cast<QWidget*>(object));
            }
        }
        return children;
    }
};

class PressableEmblem : public QAccessibleWidget {
  public:
    explicit PressableEmblem(Emblem* emblem) : QAccessibleWidget(emblem, QAccessible::Graphic) {}

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            // The cast holds because the constructor accepts only an Emblem.
            static_cast<Emblem*>(widget())->Press();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }
};

QAccessibleInterface* WindowControls(const QString& className, QObject* object) {
    if (auto* emblem = dynamic_cast<Emblem*>(object)) {
        return new PressableEmblem(emblem);
    }
    // The window and its panels are plain widgets to the toolkit; asked once per class up the
    // hierarchy, this answers for that first class only, so that other controls keep theirs.
    auto* control = qobject_cast<QWidget*>(object);
    // For a QPushButton asked about as "QWidget", the second test compares "QWidget" with
    // "QPushButton" and fails.
    if (control != nullptr && className == QStringLiteral("QWidget") &&
        className == QString::fromLatin1(object->metaObject()->className()) &&
        control->window()->objectName() == QStringLiteral("Form1")) {
        return new WithoutDecoration(control);
    }
    return nullptr;
}

} // namespace

void MarkDecorative(QWidget& control) {
    control.setProperty(DecorativeProperty, true);
}

void InstallWindowAccessibility() {
    // Qt caches an interface once created, so install this before the controls are first queried.
    QAccessible::installFactory(WindowControls);
}

} // namespace kalvero
