#include "WindowAccessibility.h"

#include "Emblem.h"
#include "Gauge.h"

#include <QAccessibleWidget>
#include <QLineEdit>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <limits>

namespace kalvero {

namespace {

const char* const DecorativeProperty = "kalveroDecorative";
const char* const StaticTextProperty = "kalveroStaticText";
const char* const OrderProperty = "kalveroAccessibleOrder";

bool Listed(const QObject* child) {
    const auto* control = qobject_cast<const QWidget*>(child);
    // A control without the property yields an invalid QVariant, which reads as false, so unmarked
    // children stay listed.
    return control != nullptr && !control->isWindow() &&
           !control->property(DecorativeProperty).toBool();
}

int OrderOf(const QWidget* control) {
    bool set = false;
    const int order = control->property(OrderProperty).toInt(&set);
    return set ? order : std::numeric_limits<int>::max();
}

// A widget whose accessible children leave out decoration and come in the keyboard's order; a
// top-level one is a frame, a panel a grouping, a strip of text a static text.
class WithoutDecoration : public QAccessibleWidget {
  public:
    explicit WithoutDecoration(QWidget* control) : QAccessibleWidget(control) {}

    // Asked each time: the interface may be made before the control is marked.
    QAccessible::Role role() const override { return RoleOf(*widget()); }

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
    static QAccessible::Role RoleOf(const QWidget& control) {
        if (control.isWindow()) {
            return QAccessible::Window;
        }
        return control.property(StaticTextProperty).toBool() ? QAccessible::StaticText
                                                             : QAccessible::Grouping;
    }

    QList<QWidget*> Children() const {
        QList<QWidget*> children;
        for (QObject* object : widget()->children()) {
            if (Listed(object)) {
                children.append(static_cast<QWidget*>(object));
            }
        }
        std::stable_sort(children.begin(), children.end(), [](const QWidget* a, const QWidget* b) {
            return OrderOf(a) < OrderOf(b);
        });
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

// The gauge is only read. A value interface would make the bridge offer Increase and Decrease,
// so the percentage is told with the description instead, when asked.
class ReadOnlyGauge : public QAccessibleWidget {
  public:
    explicit ReadOnlyGauge(Gauge* gauge) : QAccessibleWidget(gauge, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? nullptr
                                                    : QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        const auto* gauge = static_cast<const Gauge*>(widget());
        const QString percent = QStringLiteral("%1 %").arg(gauge->value());
        if (kind == QAccessible::Value) {
            return percent;
        }
        if (kind == QAccessible::Description) {
            return QAccessibleWidget::text(kind) + QStringLiteral(": ") + percent;
        }
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* WindowControls(const QString& className, QObject* object) {
    if (auto* emblem = dynamic_cast<Emblem*>(object)) {
        return new PressableEmblem(emblem);
    }
    if (auto* gauge = dynamic_cast<Gauge*>(object)) {
        return new ReadOnlyGauge(gauge);
    }
    // The window and its panels are plain widgets to the toolkit; asked once per class up the
    // hierarchy, this answers for that first class only, so that other controls keep theirs.
    auto* control = qobject_cast<QWidget*>(object);
    if (control != nullptr && className == QStringLiteral("QWidget") &&
        className == QString::fromLatin1(object->metaObject()->className()) &&
        control->window()->objectName() == QStringLiteral("Form1")) {
        return new WithoutDecoration(control);
    }
    return nullptr;
}

bool Masked(const QObject* object) {
    const auto* field = qobject_cast<const QLineEdit*>(object);
    return field != nullptr && field->echoMode() != QLineEdit::Normal;
}

QString MaskOf(const QString& text) {
    return QString(text.size(), u'*');
}

void MaskPasswordEvents(QAccessibleEvent* event);

// The toolkit sends an event to the bus itself while no handler is installed; this handler is
// the only one the program installs.
void SendOn(QAccessibleEvent* event) {
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(MaskPasswordEvents);
}

// A line edit's text events carry what was typed or deleted in clear, whatever it shows; from a
// masked field any program on the session's accessibility bus would read the password. They go
// on with as many masking characters instead.
void MaskPasswordEvents(QAccessibleEvent* event) {
    if (!Masked(event->object())) {
        SendOn(event);
        return;
    }
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* inserted = static_cast<const QAccessibleTextInsertEvent*>(event);
        QAccessibleTextInsertEvent masked(event->object(), inserted->changePosition(),
                                          MaskOf(inserted->textInserted()));
        SendOn(&masked);
        break;
    }
    case QAccessible::TextRemoved: {
        const auto* removed = static_cast<const QAccessibleTextRemoveEvent*>(event);
        QAccessibleTextRemoveEvent masked(event->object(), removed->changePosition(),
                                          MaskOf(removed->textRemoved()));
        SendOn(&masked);
        break;
    }
    case QAccessible::TextUpdated: {
        const auto* updated = static_cast<const QAccessibleTextUpdateEvent*>(event);
        QAccessibleTextUpdateEvent masked(event->object(), updated->changePosition(),
                                          MaskOf(updated->textRemoved()),
                                          MaskOf(updated->textInserted()));
        SendOn(&masked);
        break;
    }
    default:
        SendOn(event);
    }
}

} // namespace

void MarkDecorative(QWidget& control) {
    control.setProperty(DecorativeProperty, true);
}

void MarkStaticText(QWidget& control) {
    control.setProperty(StaticTextProperty, true);
}

void SetAccessibleOrder(std::initializer_list<QWidget*> children) {
    int order = 0;
    for (QWidget* child : children) {
        child->setProperty(OrderProperty, order++);
    }
}

void InstallWindowAccessibility() {
    QAccessible::installFactory(WindowControls);
    QAccessible::installUpdateHandler(MaskPasswordEvents);
}

} // namespace kalvero
