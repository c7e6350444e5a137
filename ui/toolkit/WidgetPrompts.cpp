#include "WidgetPrompts.h"

#include "FileListLocale.h"
#include "PasswordField.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpacerItem>
#include <QTreeView>
#include <QVBoxLayout>

namespace kalvero {

namespace {

// A dialog opens centred on the window it belongs to. Just after another dialog has closed no
// window may be active yet (the window manager gives the keyboard back a moment later), and a
// dialog without a parent would open in the middle of the screen instead.
QWidget* PromptParent() {
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowType() == Qt::Window) {
            return window;
        }
    }
    return nullptr;
}

// The room a dialog's frame takes beside what it holds, which the window manager alone knows
// once the dialog shows: a title bar and a border, generously.
const QSize FrameAllowance(16, 48);

// `size` no larger than the screen that `parent` is on, or the primary one, less its frame.
QSize CappedAtScreen(QSize size, const QWidget* parent) {
    const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return size;
    }
    const QSize room = screen->availableGeometry().size() - FrameAllowance;
    return size.boundedTo(room);
}

// File names are shown as they are: a name such as "<h1>x" must not turn into markup. The box
// passes its own format to its text only, not to the details below it.
void ShowTextsPlain(QMessageBox& box) {
    box.setTextFormat(Qt::PlainText);
    for (QLabel* label : box.findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
    }
}

// The width a dialog needs for `title` beside the buttons of its frame's title bar, whose font
// is often larger than the dialog's and bold: without it the window manager cuts the title short.
int TitleRoom(const QWidget& dialog, const QString& title) {
    QFont titleFont = dialog.font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    const QFontMetrics metrics(titleFont);
    const int width = metrics.horizontalAdvance(title) + 8 * metrics.height();
    return CappedAtScreen(QSize(width, 0), dialog.parentWidget()).width();
}

// A box sizes itself to its text each time it shows and takes no minimum width; an item of the
// title's width in its layout keeps it wide enough. Added as it shows, after all its texts: the
// box may lay itself out anew as one is added.
class TitledBox final : public QMessageBox {
  public:
    using QMessageBox::QMessageBox;

  protected:
    void showEvent(QShowEvent* event) override {
        auto* grid = qobject_cast<QGridLayout*>(layout());
        if (grid != nullptr && grid != roomIn_) {
            grid->addItem(new QSpacerItem(TitleRoom(*this, windowTitle()), 0, QSizePolicy::Minimum,
                                          QSizePolicy::Minimum),
                          grid->rowCount(), 0, 1, grid->columnCount());
            roomIn_ = grid;
        }
        QMessageBox::showEvent(event);
    }

  private:
    QPointer<QGridLayout> roomIn_;
};

std::unique_ptr<QMessageBox> NewBox(QMessageBox::Icon icon, const QString& title,
                                    const QString& text, QMessageBox::StandardButtons buttons,
                                    QWidget* parent) {
    auto box = std::make_unique<TitledBox>(icon, title, text, buttons, parent);
    ShowTextsPlain(*box);
    return box;
}

std::unique_ptr<QMessageBox> MakeBox(QMessageBox::Icon icon, const QString& title,
                                     const QString& text, QWidget* parent) {
    auto box = NewBox(icon, title, text, QMessageBox::Ok, parent);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    return box;
}

// The detail list's size, type and date columns as wide as what they hold, and the dialog
// wide enough for them beside a name, at any font and scale: German sizes, types and dates are
// longer than the dialog's defaults allow for.
void FitColumns(QFileDialog& dialog) {
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (list == nullptr) {
        return;
    }
    QHeaderView* header = list->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column) {
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    const QFontMetrics metrics(list->font());
    // A size, a type and a date as the list writes them, with room for the sort mark.
    const int details = metrics.horizontalAdvance(QStringLiteral("1.023,99 KiB")) +
                        metrics.horizontalAdvance(QStringLiteral("Verknüpfung auf Verzeichnis")) +
                        metrics.horizontalAdvance(QStringLiteral("Änderungsdatum  ")) +
                        6 * metrics.averageCharWidth();
    const int name = 40 * metrics.averageCharWidth();
    // The folder list on the left and the dialog's margins come with the default size.
    const QSize usual = dialog.sizeHint();
    // Never wider or higher than the screen, where the buttons would be out of reach: the name
    // column gives way first.
    dialog.resize(CappedAtScreen(QSize(std::max(usual.width(), details + name + usual.width() / 2),
                                       std::max(usual.height(), 26 * metrics.height())),
                                 dialog.parentWidget()));
}

} // namespace

std::unique_ptr<QFileDialog> MakeFileDialog(const FileDialogRequest& request, QWidget* parent) {
    // Qt's own file dialog saves the folders it visited to the user's settings when it closes;
    // settings under a path that can never exist are neither read nor written. Set before every
    // dialog is made, so that no dialog, whoever makes it, keeps a trace.
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        for (const auto scope : {QSettings::UserScope, QSettings::SystemScope}) {
            QSettings::setPath(format, scope, QStringLiteral("/dev/null/kalvero"));
        }
    }
    auto dialog = std::make_unique<QFileDialog>(parent, request.title);
    const bool save = request.kind == FileDialogKind::Save;
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // The window checks existence and overwriting itself; the dialog asks nothing of its own.
    if (request.kind == FileDialogKind::Folder) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog->setFileMode(QFileDialog::AnyFile);
    }
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    // The desktop's own dialog would note the files chosen in its list of recent files.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setProxyModel(new FileListLocale(dialog.get()));
    dialog->setDefaultSuffix(QString());
    dialog->setNameFilters(request.filters);
    if (!request.filters.isEmpty()) {
        dialog->selectNameFilter(request.filters.front());
    }
    FitColumns(*dialog);
    if (!request.fileName.isEmpty()) {
        const QFileInfo last(request.fileName);
        dialog->setDirectory(last.absolutePath());
        dialog->selectFile(last.fileName());
    } else if (!request.folder.isEmpty()) {
        dialog->setDirectory(request.folder);
    }
    return dialog;
}

std::unique_ptr<QFileDialog> MakeSeveralFilesDialog(const FileDialogRequest& request,
                                                    QWidget* parent) {
    auto dialog = MakeFileDialog(request, parent);
    // Still AnyFile, so that a name typed that does not exist reaches the window as one typed
    // into the usual dialog does; the marked rows are the files chosen.
    for (QAbstractItemView* list : dialog->findChildren<QAbstractItemView*>()) {
        if (list->objectName() == QStringLiteral("listView") ||
            list->objectName() == QStringLiteral("treeView")) {
            list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        }
    }
    return dialog;
}

QStringList ChosenFiles(const QFileDialog& dialog) {
    // The name field shows the choice. A list in quotes there (marking rows writes one too) is
    // taken name by name: the rows the dialog marks as names are typed can fall behind them,
    // for one while the name completion's list has the keyboard.
    const auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString text = field != nullptr ? field->text().trimmed() : QString();
    if (!text.startsWith(QLatin1Char('"'))) {
        return dialog.selectedFiles();
    }
    const QDir folder = dialog.directory();
    const QStringList parts = text.split(QLatin1Char('"'));
    QStringList files;
    for (qsizetype index = 1; index < parts.size(); index += 2) {
        if (!parts[index].isEmpty()) {
            files.append(folder.absoluteFilePath(parts[index]));
        }
    }
    return files;
}

std::unique_ptr<QMessageBox> MakeChoiceBox(const QString& title, const QString& text,
                                           const QString& details, const QStringList& choices,
                                           int preset, QWidget* parent) {
    auto box = NewBox(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    box->setInformativeText(details);
    ShowTextsPlain(*box);
    for (int index = 0; index < choices.size(); ++index) {
        QPushButton* button = box->addButton(choices[index], QMessageBox::AcceptRole);
        button->setObjectName(QStringLiteral("choice%1").arg(index));
        if (index == preset) {
            box->setDefaultButton(button);
        }
        box->setEscapeButton(button);
    }
    return box;
}

std::unique_ptr<QMessageBox> MakeQuestionBox(const QString& title, const QString& text,
                                             const QString& details, QWidget* parent) {
    auto box =
        NewBox(QMessageBox::Warning, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box->setInformativeText(details);
    ShowTextsPlain(*box);
    box->setDefaultButton(QMessageBox::Yes);
    box->setEscapeButton(QMessageBox::No);
    return box;
}

std::unique_ptr<QMessageBox> MakeMessageBox(const QString& title, const QString& text,
                                            const QString& details, QWidget* parent) {
    auto box = MakeBox(QMessageBox::NoIcon, title, text, parent);
    box->setInformativeText(details);
    ShowTextsPlain(*box);
    return box;
}

std::unique_ptr<QMessageBox> MakeReportBox(const QString& title, const QString& text,
                                           const QString& report, QWidget* parent) {
    auto box = MakeBox(QMessageBox::NoIcon, title, text, parent);
    box->setDetailedText(report); // plain text, in a field that scrolls
    return box;
}

std::unique_ptr<QMessageBox> MakeWarningBox(const QString& title, const QString& text,
                                            QWidget* parent) {
    return MakeBox(QMessageBox::Warning, title, text, parent);
}

std::unique_ptr<QDialog> MakePasswordDialog(const QString& title, const QString& label,
                                            QWidget* parent) {
    auto dialog = std::make_unique<QDialog>(parent);
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog.get());
    auto* caption = new QLabel(label, dialog.get());
    caption->setTextFormat(Qt::PlainText);
    auto* field = new PasswordField(dialog.get());
    field->setObjectName(QStringLiteral("password"));
    caption->setBuddy(field);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog.get());
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog.get(), &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
    layout->addWidget(caption);
    layout->addWidget(field);
    layout->addWidget(buttons);
    // Wide enough for a long password to stay in view as it is typed, and for its title.
    dialog->setMinimumWidth(std::max(
        CappedAtScreen(QSize(field->fontMetrics().averageCharWidth() * 40, 0), parent).width(),
        TitleRoom(*dialog, title)));
    field->setFocus();
    return dialog;
}

std::unique_ptr<QMessageBox> MakeErrorBox(const QString& title, const QString& text,
                                          QWidget* parent) {
    return MakeBox(QMessageBox::Critical, title, text, parent);
}

std::optional<QString> WidgetPrompts::AskFileName(const FileDialogRequest& request) {
    const auto dialog = MakeFileDialog(request, PromptParent());
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog->selectedFiles().front();
}

std::optional<QStringList> WidgetPrompts::AskFileNames(const FileDialogRequest& request) {
    const auto dialog = MakeSeveralFilesDialog(request, PromptParent());
    if (dialog->exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    QStringList chosen = ChosenFiles(*dialog);
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return chosen;
}

int WidgetPrompts::AskChoice(const QString& title, const QString& text, const QString& details,
                             const QStringList& choices, int preset) {
    const auto box = MakeChoiceBox(title, text, details, choices, preset, PromptParent());
    box->exec();
    for (int index = 0; index < choices.size(); ++index) {
        if (box->clickedButton() ==
            box->findChild<QAbstractButton*>(QStringLiteral("choice%1").arg(index))) {
            return index;
        }
    }
    return static_cast<int>(choices.size()) - 1;
}

Answer WidgetPrompts::AskYesNo(const QString& title, const QString& text, const QString& details) {
    const auto box = MakeQuestionBox(title, text, details, PromptParent());
    box->exec();
    return box->clickedButton() == box->button(QMessageBox::Yes) ? Answer::Yes : Answer::No;
}

std::optional<QString> WidgetPrompts::AskPassword(const QString& title, const QString& label) {
    const auto dialog = MakePasswordDialog(title, label, PromptParent());
    auto* field = dialog->findChild<PasswordField*>(QStringLiteral("password"));
    const bool accepted = dialog->exec() == QDialog::Accepted;
    const QString typed = field->text();
    field->Wipe();
    if (!accepted) {
        return std::nullopt;
    }
    return typed;
}

void WidgetPrompts::ShowMessage(const QString& title, const QString& text, const QString& details) {
    MakeMessageBox(title, text, details, PromptParent())->exec();
}

void WidgetPrompts::ShowReport(const QString& title, const QString& text, const QString& report) {
    MakeReportBox(title, text, report, PromptParent())->exec();
}

void WidgetPrompts::ShowWarning(const QString& title, const QString& text) {
    MakeWarningBox(title, text, PromptParent())->exec();
}

void WidgetPrompts::ShowError(const QString& title, const QString& text) {
    MakeErrorBox(title, text, PromptParent())->exec();
}

} // namespace kalvero
