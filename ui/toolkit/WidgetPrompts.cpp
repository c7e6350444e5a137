#include "WidgetPrompts.h"

#include "FileFilter.h"

#include <QApplication>
#include <QFileInfo>

namespace kalvero {

namespace {

std::unique_ptr<QMessageBox> MakeBox(QMessageBox::Icon icon, const QString& title,
                                     const QString& text, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(icon, title, text, QMessageBox::Ok, parent);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    return box;
}

} // namespace

std::unique_ptr<QFileDialog> MakeFileDialog(const FileDialogRequest& request, QWidget* parent) {
    auto dialog = std::make_unique<QFileDialog>(parent, request.title);
    const bool save = request.kind == FileDialogKind::Save;
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // The window checks existence and overwriting itself; the dialog asks nothing of its own.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog->setDefaultSuffix(QString());
    const QStringList filters = NameFilters(request.filter);
    dialog->setNameFilters(filters);
    if (!filters.isEmpty()) {
        dialog->selectNameFilter(filters.front());
    }
    if (!request.fileName.isEmpty()) {
        const QFileInfo last(request.fileName);
        dialog->setDirectory(last.absolutePath());
        dialog->selectFile(last.fileName());
    }
    return dialog;
}

std::unique_ptr<QMessageBox> MakeQuestionBox(const QString& title, const QString& text,
                                             QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, title, text,
                                             QMessageBox::Yes | QMessageBox::No, parent);
    box->setDefaultButton(QMessageBox::Yes);
    box->setEscapeButton(QMessageBox::No);
    return box;
}

std::unique_ptr<QMessageBox> MakeMessageBox(const QString& title, const QString& text,
                                            QWidget* parent) {
    return MakeBox(QMessageBox::NoIcon, title, text, parent);
}

std::unique_ptr<QMessageBox> MakeErrorBox(const QString& title, const QString& text,
                                          QWidget* parent) {
    return MakeBox(QMessageBox::Critical, title, text, parent);
}

std::optional<QString> WidgetPrompts::AskFileName(const FileDialogRequest& request) {
    const auto dialog = MakeFileDialog(request, QApplication::activeWindow());
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog->selectedFiles().front();
}

Answer WidgetPrompts::AskYesNo(const QString& title, const QString& text) {
    const auto box = MakeQuestionBox(title, text, QApplication::activeWindow());
    box->exec();
    return box->clickedButton() == box->button(QMessageBox::Yes) ? Answer::Yes : Answer::No;
}

void WidgetPrompts::ShowMessage(const QString& title, const QString& text) {
    MakeMessageBox(title, text, QApplication::activeWindow())->exec();
}

void WidgetPrompts::ShowError(const QString& title, const QString& text) {
    MakeErrorBox(title, text, QApplication::activeWindow())->exec();
}

} // namespace kalvero
