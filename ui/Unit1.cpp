#include "Unit1.h"

#include "BlockCaption.h"
#include "ErrorText.h"
#include "FileDrop.h"
#include "FileError.h"
#include "FileNamesShown.h"
#include "FontScale.h"
#include "Fonts.h"
#include "OutputRules.h"
#include "PasswordEncoding.h"
#include "ProductArt.h"
#include "ProgramVersion.h"
#include "RandomBytesHint.h"
#include "RunStopped.h"
#include "SecretMemory.h"
#include "SeveralFilesRun.h"
#include "VisibleText.h"
#include "WindowAccessibility.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <sys/stat.h>

namespace kalvero {

struct TForm1::RunKind {
    Direction direction;
    const char* openTitle;
    const char* saveTitle;
    bool busyCursor;
    const char* endMessage;
};

const TForm1::RunKind TForm1::EncodeRun = {Direction::Encode, "datei zum verschlüsseln auswählen..",
                                           "verschlüsselte datei speichern in..", true,
                                           "verschlüsselung beendet!"};
const TForm1::RunKind TForm1::DecodeRun = {Direction::Decode, "datei zum decodieren auswählen..",
                                           "decodierte Datei speichern in..", false,
                                           "entschlüsselung beendet"};

namespace {

const QString StopQuestion = QStringLiteral("Lauf abbrechen?");
const QString RepeatTitle = QStringLiteral("Passwort wiederholen");

// All files (also names without a dot), and text files.
const QStringList FileFilter = {QStringLiteral("alle dateien (*)"),
                                QStringLiteral("textdateien (*.txt)")};

// A FIFO would hold the window in its open until some other program writes to it.
bool IsFifo(const QString& fileName) {
    struct stat status {};
    return stat(LocalPath(fileName).c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

void SetColour(QWidget& control, QPalette::ColorRole role, const QColor& colour) {
    QPalette colours = control.palette();
    colours.setColor(role, colour);
    control.setPalette(colours);
}

// The error box of a failed run: what failed, and what became of the output. An old file
// stays as it was unless the output was written where it is (a device, a FIFO).
QString FailedRunText(std::string message, const std::string& outputPath, bool replacing,
                      bool writtenDirectly) {
    if (replacing && !writtenDirectly) {
        message += ' ' + OldFileKeptText(outputPath);
    }
    return QString::fromStdString(message);
}

// A label that is only a coloured area.
void MakeBar(QLabel& label, const QColor& colour) {
    SetColour(label, QPalette::Window, colour);
    label.setAutoFillBackground(true);
}

void SetText(QLabel& label, int pixelHeight, Qt::Alignment alignment, bool wrap,
             const QString& text) {
    label.setFont(ArialFont(pixelHeight));
    label.setAlignment(alignment);
    label.setWordWrap(wrap);
    label.setText(text);
}

// The window's frame as the design gives it: outer size less client size.
const QSize DesignFrame(589 - 565, 375 - 349);

// `outer` moved as little as needed to lie wholly within `area`, or to its top-left corner when
// it is larger.
QRect FitInto(const QRect& outer, const QRect& area) {
    const int left =
        std::max(area.left(), std::min(outer.left(), area.right() + 1 - outer.width()));
    const int top = std::max(area.top(), std::min(outer.top(), area.bottom() + 1 - outer.height()));
    return {QPoint(left, top), outer.size()};
}

} // namespace

TForm1::TForm1(Prompts& prompts, BlockFileCodec& codec) : prompts_(prompts), codec_(codec) {
    InstallWindowAccessibility();
    CreateForm();
    CreateCommands();
    CreateTexts();
    CreatePanel1();
    CreatePanel2();
    CreatePanel3();
    CreatePanel4();
    DescribeControls();
    SetKeyboardOrder();
    TakeDrops();
    drawn_.emplace(*this);
    FollowDesktopFont();
    KeepOnScreen();
    FormCreate();
}

void TForm1::DescribeControls() {
    const auto describe = [](QWidget& control, const char* name, const char* description) {
        control.setAccessibleName(QString::fromUtf8(name));
        control.setAccessibleDescription(QString::fromUtf8(description));
    };
    describe(*this, "", "Dateien mit einem Passwort codieren und decodieren");
    setAccessibleName(windowTitle());
    describe(SpeedButton1, "datei codieren", "wählt eine Datei und codiert sie mit dem Passwort");
    describe(SpeedButton2, "datei decodieren",
             "wählt eine codierte Datei und decodiert sie mit dem Passwort");
    describe(Image1, "Emblem", "zeigt die Information über das Programm");
    describe(Label1, "hier paßword eingeben:", "Beschriftung des Passwortfelds");
    describe(Label2, "art. 10 GG",
             "das Briefgeheimnis sowie das Post- und Fernmeldegeheimnis "
             "sind unverletzlich");
    describe(Label3, "Widmung", "");
    describe(Label4, "grauer Balken", "Schmuck");
    describe(Label5, "rotes Quadrat", "Schmuck");
    describe(Edit1, "Passwort",
             "das Passwort, mit dem codiert und decodiert wird; die Zeichen bleiben verdeckt");
    describe(Panel1, "Fortschrittsleiste", "trägt den Fortschrittsbalken");
    describe(Fortschritt, "Fortschritt", "wie viel der Eingabedatei schon bearbeitet ist");
    // The strips' bytes are not read out: they are coded noise or the start of a file.
    describe(Panel2, "quelltext", "der Anfang des zuletzt bearbeiteten Blocks im Klartext");
    describe(Panel3, "codierter text", "der Anfang des zuletzt bearbeiteten Blocks codiert");
    MarkStaticText(Panel2);
    MarkStaticText(Panel3);
    describe(Panel4, "Information", "über das Programm und was es schützt");
    describe(Label6, "roter Balken", "Schmuck");
    for (QLabel* decoration : {&Label4, &Label5, &Label6}) {
        MarkDecorative(*decoration);
    }
    describe(Label7, "Autoren", "");
    describe(Label8, "programm zum codieren und decodieren von dateien.", "");
    describe(Label9, "was es schützt", "");
    // The texts themselves, as a screen reader reads them.
    for (QLabel* label : {&Label3, &Label7, &Label9}) {
        label->setAccessibleDescription(label->text());
    }
    // The panel gives the keyboard to "aha !" when it opens, and a screen reader reads what
    // has the focus: the button carries the panel's text.
    Button1.setAccessibleName(Button1.text());
    Button1.setAccessibleDescription(Label8.text().trimmed() + QLatin1Char(' ') + Label9.text() +
                                     QLatin1Char(' ') + Label7.text() +
                                     QStringLiteral(" „aha !“ schließt die Information."));
    // Read as the keyboard goes: the field with its caption, the commands, the strips, the
    // texts, the emblem; then the information panel.
    SetAccessibleOrder({&Label1, &Edit1, &SpeedButton1, &SpeedButton2, &Panel3, &Panel2, &Label2,
                        &Label3, &Image1, &Panel1, &Panel4});
    SetAccessibleOrder({&Label8, &Label9, &Label7, &Button1});
}

void TForm1::TakeDrops() {
    // A file dropped on a command runs it with the file offered, several files or a folder run
    // it over them all; anywhere else the first file is only offered.
    new FileDrop(SpeedButton1, DropTaken::Any,
                 [this](const QStringList& files) { TakeDroppedOnCommand(EncodeRun, files); });
    new FileDrop(SpeedButton2, DropTaken::Any,
                 [this](const QStringList& files) { TakeDroppedOnCommand(DecodeRun, files); });
    new FileDrop(*this, DropTaken::FirstFile,
                 [this](const QStringList& files) { TakeDropped(files.front(), files.size()); });
}

void TForm1::TakeDroppedOnCommand(const RunKind& kind, const QStringList& files) {
    if (files.size() == 1 && !QFileInfo(files.front()).isDir()) {
        TakeDropped(files.front(), 1);
        RunCommand(kind);
    } else {
        RunCommand(kind, files);
    }
}

void TForm1::SetKeyboardOrder() {
    // Tab goes from the password field through the commands to the picture; a click takes the
    // focus from none of them, so the form at rest shows no focus frame.
    for (QWidget* control : std::initializer_list<QWidget*>{&SpeedButton1, &SpeedButton2}) {
        control->setFocusPolicy(Qt::TabFocus);
        control->installEventFilter(this);
    }
    setTabOrder(&Edit1, &SpeedButton1);
    setTabOrder(&SpeedButton1, &SpeedButton2);
    setTabOrder(&SpeedButton2, &Image1);
    setTabOrder(&Image1, &Button1);
    Image1.OnPress([this] { Image1Click(); });
    // The password field is first in the tab order and has the focus at start.
    Edit1.setFocus();
}

void TForm1::TakeDropped(const QString& file, qsizetype count) {
    if (count > 1) {
        prompts_.ShowMessage(QString::fromUtf8(ApplicationTitle),
                             QStringLiteral("Es wird eine Datei nach der anderen genommen, von den "
                                            "%1 gezogenen diese:")
                                 .arg(count),
                             ShownName(file));
    }
    OfferInput(file);
}

void TForm1::OfferInput(const QString& file) {
    OpenDialog1.fileName = file;
    offered_ = file;
    lastEncoded_.reset(); // what the user offers wins over what the last encode made
    ShowTitle();
}

void TForm1::StartOfferedRun(Direction direction) {
    if (running_) {
        return;
    }
    const bool encode = direction == Direction::Encode;
    const QString name = QString::fromStdString(Quoted(LocalPath(QFileInfo(offered_).fileName())));
    std::optional<QString> typed = prompts_.AskPassword(
        QString::fromUtf8(ApplicationTitle),
        (encode ? QStringLiteral("Passwort, mit dem %1 codiert wird (leer: das eingebaute "
                                 "Standardpasswort). Danach wird die Eingabe gewählt.")
                : QStringLiteral("Passwort, mit dem %1 decodiert wird (leer: das eingebaute "
                                 "Standardpasswort). Danach wird die Eingabe gewählt."))
            .arg(name));
    if (!typed) {
        return; // the window stays, with the file offered
    }
    Edit1.setText(*typed);
    typed->fill(QChar(0));
    if (encode && !PasswordConfirmed(Edit1.text())) {
        return;
    }
    passwordRepeated_ = encode;
    RunCommand(encode ? EncodeRun : DecodeRun);
}

void TForm1::ShowTitle() {
    QString title = QString::fromUtf8(FormCaptionName) + QString::fromLatin1(ShortVersion);
    if (!offered_.isEmpty()) {
        title += QStringLiteral(" – ") + QFileInfo(offered_).fileName();
    }
    setWindowTitle(title);
    setAccessibleName(title);
}

// A larger desktop font grows the whole form with it, as far as the screen has room.
void TForm1::FollowDesktopFont() {
    const QScreen* screen = QGuiApplication::screenAt(pos());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    const double wanted = DesktopFontScale();
    const double factor = screen == nullptr
                              ? wanted
                              : FittingScale(wanted, drawn_->Size(),
                                             screen->availableGeometry().size() - DesignFrame);
    if (factor != drawn_->Scale()) {
        drawn_->SetScale(factor);
    }
}

bool TForm1::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // The desktop's font changed while the window is open.
    if (event->type() == QEvent::ApplicationFontChange && drawn_) {
        FollowDesktopFont();
        KeepOnScreen();
    }
    return handled;
}

// Keeps the design's place where the window fits on its screen; otherwise moves it onto it.
void TForm1::KeepOnScreen() {
    const QRect outer = frameGeometry().size() == size()
                            ? QRect(pos(), size() + DesignFrame) // no frame known before showing
                            : frameGeometry();
    const QScreen* screen = QGuiApplication::screenAt(outer.topLeft());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    const QRect fitted = FitInto(outer, screen->availableGeometry());
    if (fitted.topLeft() != outer.topLeft()) {
        move(fitted.topLeft());
    }
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The frame's real size is known once the window manager has framed the window.
    QTimer::singleShot(0, this, [this] { KeepOnScreen(); });
}

void TForm1::CreateForm() {
    setObjectName(QStringLiteral("Form1"));
    ShowTitle();
    setFont(WindowDefaultFont());
    SetColour(*this, QPalette::Window, Qt::white);
    SetColour(*this, QPalette::WindowText, Qt::black);
    setAutoFillBackground(true);
    move(98, 182);
    resize(565, 349);

    // The emblem unscaled from its top-left corner, cut at the control's edges.
    Image1.setGeometry(432, 208, 121, 121);
    Image1.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1.setPixmap(QPixmap::fromImage(MakeEmblem()));

    Label4.setGeometry(384, 8, 9, 313);
    MakeBar(Label4, QColor(128, 128, 128));
    Label5.setGeometry(0, 0, 33, 33);
    MakeBar(Label5, QColor(255, 0, 0));

    OpenDialog1.filters = FileFilter;
    OpenDialog1.folder = QDir::homePath(); // while no file is offered
    SaveDialog1.filters = FileFilter;
}

void TForm1::CreateCommands() {
    for (QPushButton* command : {&SpeedButton1, &SpeedButton2}) {
        command->setFont(ArialFont(16));
        command->setAutoDefault(false);
        // Only for the enabled states: a disabled button keeps the style's greyed caption.
        QPalette colours = command->palette();
        colours.setColor(QPalette::Active, QPalette::ButtonText, Qt::black);
        colours.setColor(QPalette::Inactive, QPalette::ButtonText, Qt::black);
        command->setPalette(colours);
    }
    SpeedButton1.setGeometry(40, 80, 241, 41);
    SpeedButton1.setText(QStringLiteral("datei codieren"));
    connect(&SpeedButton1, &QPushButton::clicked, this, &TForm1::SpeedButton1Click);
    SpeedButton2.setGeometry(288, 80, 265, 41);
    SpeedButton2.setText(QStringLiteral("datei decodieren"));
    connect(&SpeedButton2, &QPushButton::clicked, this, &TForm1::SpeedButton2Click);

    Label1.setGeometry(40, 24, 119, 14);
    SetText(Label1, 11, Qt::AlignLeft | Qt::AlignTop, false,
            QStringLiteral("hier paßword eingeben: "));
    Edit1.setGeometry(40, 48, 513, 21);
}

void TForm1::CreateTexts() {
    Label2.setGeometry(24, 216, 345, 28);
    SetText(Label2, 11, Qt::AlignRight | Qt::AlignVCenter, true,
            QStringLiteral("das briefgeheimnis sowie das post- und "
                           "fernmeldegeheimnis sind unverletzlich. (art. 10 GG)"));

    // Its height follows the text.
    Label3.move(185, 256);
    SetText(Label3, 13, Qt::AlignRight | Qt::AlignTop, true,
            QStringLiteral("kalvero 2000 ist allen gewidmet, die ihre dateien für "
                           "sich behalten wollen. das kalvero-team"));
    Label3.resize(188, Label3.heightForWidth(188));
}

void TForm1::CreatePanel1() {
    // Panel1 lies along the bottom edge, Fortschritt fills it (resizeEvent keeps them so).
    Panel1.setGeometry(0, 329, 565, 20);
    Fortschritt.setGeometry(1, 1, 563, 18);
    Fortschritt.SetForeColor(QColor(255, 0, 0));
    Fortschritt.SetBackColor(Qt::white);
    Fortschritt.SetProgress(0);
}

void TForm1::CreatePanel2() {
    Panel2.setGeometry(40, 168, 513, 25);
    Panel2.setFont(ArialFont(13));
    Panel2.SetColor(Qt::black);
    SetColour(Panel2, QPalette::WindowText, Qt::white);
    Panel2.SetCaption(QStringLiteral("quelltext"));
}

void TForm1::CreatePanel3() {
    Panel3.setGeometry(40, 136, 513, 25);
    Panel3.setFont(ArialFont(13));
    Panel3.SetColor(QColor(255, 0, 0));
    SetColour(Panel3, QPalette::WindowText, Qt::white);
    Panel3.SetCaption(QStringLiteral("codierter text"));
}

void TForm1::CreatePanel4() {
    Panel4.setGeometry(40, 40, 521, 169);
    Panel4.hide();

    Label6.setGeometry(16, 47, 489, 13);
    MakeBar(Label6, QColor(255, 0, 0));

    Label7.setGeometry(16, 143, 494, 14);
    SetText(Label7, 11, Qt::AlignLeft | Qt::AlignTop, false,
            QStringLiteral("kalvero 2000 wurde 1998 vom kalvero-team geschrieben. alle rechte "
                           "vorbehalten."));

    Label8.setGeometry(16, 15, 309, 16);
    SetText(Label8, 13, Qt::AlignLeft | Qt::AlignTop, false,
            QStringLiteral("programm zum codieren und decodieren von dateien. "));

    Label9.setGeometry(16, 71, 401, 42);
    SetText(Label9, 11, Qt::AlignLeft | Qt::AlignTop, true,
            QStringLiteral("das verfahren ist von 1998, ohne prüfsumme; ein falsches passwort "
                           "bleibt unbemerkt. kennt man eine von zwei gleich langen dateien mit "
                           "gleichem passwort, verrät sie die andere. schutz vor neugierigen "
                           "blicken, nicht vor angreifern."));

    // A standard button: its caption in the style's button text colour, whatever the design's.
    Button1.setGeometry(432, 111, 75, 25);
    Button1.setText(QStringLiteral("aha !"));
    Button1.setFont(ArialFont(13));
    Button1.setAutoDefault(false);
    Button1.installEventFilter(this);
    connect(&Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
}

void TForm1::FormCreate() {
    Fortschritt.hide();
}

void TForm1::SpeedButton1Click() {
    RunCommand(EncodeRun);
}

void TForm1::SpeedButton2Click() {
    RunCommand(DecodeRun);
}

void TForm1::Image1Click() {
    if (Panel4.isVisible()) {
        return;
    }
    // The panel covers the password field and the commands: the keyboard goes to "aha !", so
    // that nothing is typed unseen into the field below.
    focusBeforePanel_ = QApplication::focusWidget();
    Panel4.show();
    for (QWidget* covered : std::initializer_list<QWidget*>{&Edit1, &SpeedButton1, &SpeedButton2}) {
        covered->setFocusPolicy(Qt::NoFocus);
    }
    Button1.setFocus(Qt::OtherFocusReason);
}

void TForm1::Button1Click() {
    if (!Panel4.isVisible()) {
        return;
    }
    Panel4.hide();
    Edit1.setFocusPolicy(Qt::StrongFocus);
    SpeedButton1.setFocusPolicy(Qt::TabFocus);
    SpeedButton2.setFocusPolicy(Qt::TabFocus);
    QWidget* const back = focusBeforePanel_ != nullptr && focusBeforePanel_->isVisible()
                              ? focusBeforePanel_.data()
                              : &Edit1;
    back->setFocus(Qt::OtherFocusReason);
}

bool TForm1::AskToStop() {
    askingToStop_ = true;
    const Answer answer = prompts_.AskYesNo(QString::fromUtf8(ApplicationTitle), StopQuestion, {});
    askingToStop_ = false;
    if (answer == Answer::Yes && coding_) {
        stopRequested_ = true; // seen by the codec's next report
    }
    return stopRequested_;
}

void TForm1::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (askingToStop_) {
        return; // the question already shows
    }
    if (coding_) {
        closeHeld_ = AskToStop();
    } else if (running_) {
        closeHeld_ = true; // the run owns open files; close once it has ended
    } else {
        Edit1.Wipe();
        event->accept();
    }
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (coding_) {
            if (!askingToStop_) {
                AskToStop();
            }
            return;
        }
        if (Panel4.isVisible()) {
            Button1Click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Panel1.setGeometry(0, height() - Panel1.height(), width(), Panel1.height());
    Fortschritt.setGeometry(Panel1.rect().adjusted(1, 1, -1, -1));
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* command = qobject_cast<QPushButton*>(watched);
        if (command != nullptr && command->isEnabled() && key->modifiers() == Qt::NoModifier &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            command->click(); // Space presses them already
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TForm1::Execute(FileDialogRequest& dialog) {
    const std::optional<QString> chosen = prompts_.AskFileName(dialog);
    if (chosen) {
        dialog.fileName = *chosen;
    }
    return chosen.has_value();
}

void TForm1::RunCommand(const RunKind& kind, const QStringList& dropped) {
    if (running_) {
        return;
    }
    running_ = true;
    stopRequested_ = false;
    offered_.clear();
    ShowTitle();
    // The pressed command is disabled while it runs, which moves the keyboard focus on.
    const QPointer<QWidget> focusBefore = QApplication::focusWidget();
    OfferWhatTheLastEncodeMade(kind);
    try {
        if (dropped.isEmpty()) {
            RunSteps(kind);
        } else {
            RunSeveralFiles(kind, dropped);
        }
    } catch (const std::exception& error) {
        EndRunWithError(QString::fromStdString(FailureText(error)));
    }
    SetCommandsEnabled(true);
    passwordRepeated_ = false;
    if (focusBefore != nullptr && focusBefore->window() == this) {
        if (Panel4.isVisible()) {
            focusBeforePanel_ = focusBefore; // opened during the run; its close gives it back
        } else {
            focusBefore->setFocus(Qt::OtherFocusReason);
        }
    }
    coding_ = false;
    running_ = false;
    if (closeHeld_) {
        closeHeld_ = false;
        close();
    }
}

void TForm1::OfferWhatTheLastEncodeMade(const RunKind& kind) {
    std::optional<EncodedFile> made;
    made.swap(lastEncoded_);
    if (!made || kind.direction != Direction::Decode || !QFileInfo::exists(made->coded)) {
        return;
    }
    OpenDialog1.fileName = made->coded;
    // The input's name marked as decoded, numbered until it names no file.
    const QFileInfo input(made->input);
    const QString suffix = input.suffix().isEmpty() || input.completeBaseName().isEmpty()
                               ? QString()
                               : QLatin1Char('.') + input.suffix();
    const QString stem = suffix.isEmpty() ? input.fileName() : input.completeBaseName();
    QString free;
    for (int number = 1; free.isEmpty() || QFileInfo(free).exists() || QFileInfo(free).isSymLink();
         ++number) {
        const QString mark = number == 1 ? QStringLiteral(" (decodiert)")
                                         : QStringLiteral(" (decodiert %1)").arg(number);
        free = QDir(input.absolutePath()).filePath(stem + mark + suffix);
    }
    SaveDialog1.fileName = free;
}

void TForm1::RunSteps(const RunKind& kind) {
    OpenDialog1.title = QString::fromUtf8(kind.openTitle);
    SaveDialog1.title = QString::fromUtf8(kind.saveTitle);
    const std::optional<QStringList> inputs = ChooseInputs();
    if (!inputs) {
        return;
    }
    if (inputs->size() > 1) {
        RunSeveralFiles(kind, *inputs);
        return;
    }
    const LockedBytes password = TypedPassword(); // refused before it is asked again
    codec_.OpenInput(LocalPath(OpenDialog1.fileName));
    if (kind.direction == Direction::Encode && !PasswordConfirmed(Edit1.text())) {
        codec_.CloseFiles();
        return;
    }
    const std::optional<ChosenOutput> output = ChooseOutput(kind.direction);
    if (!output) {
        codec_.CloseFiles();
        return;
    }
    ShowRunStarting(kind);
    const std::optional<RunOutcome> outcome = CodeInto(*output, kind.direction, password);
    if (outcome) {
        ShowRunEnded(kind, *output, *outcome);
    }
}

std::optional<QStringList> TForm1::ChooseInputs() {
    std::optional<QStringList> chosen = prompts_.AskFileNames(OpenDialog1);
    if (!chosen) {
        return std::nullopt;
    }
    OpenDialog1.fileName = chosen->front();
    if (chosen->size() > 1) {
        return chosen;
    }
    if (IsFifo(OpenDialog1.fileName)) {
        EndRunWithError(
            QStringLiteral("Die Eingabe „%1“ ist eine Pipe (FIFO). Das Fenster liest aus keiner "
                           "Pipe, denn es müsste warten, bis ein anderes Programm hineinschreibt; "
                           "kalvero-cli kann es. Es wurde nichts geschrieben.")
                .arg(ShownName(OpenDialog1.fileName)));
        return std::nullopt;
    }
    return chosen;
}

std::optional<TForm1::ChosenOutput> TForm1::ChooseOutput(Direction direction) {
    SaveDialog1.folder = QFileInfo(OpenDialog1.fileName).absolutePath();
    if (!Execute(SaveDialog1)) {
        return std::nullopt;
    }
    const ChosenOutput output{SaveDialog1.fileName,
                              OutputNeedsConsent(LocalPath(SaveDialog1.fileName))};
    if (output.replacing && !ReplaceConfirmed(output.name, direction)) {
        return std::nullopt;
    }
    return output;
}

bool TForm1::ReplaceConfirmed(const QString& output, Direction direction) {
    QString details = OverwriteDetails(output);
    if (OutputIsTheInput(LocalPath(OpenDialog1.fileName), LocalPath(output))) {
        details += direction == Direction::Encode
                       ? QStringLiteral("\n\nDas ist die Eingabedatei selbst: sie wird durch "
                                        "ihre codierte Fassung ersetzt.")
                       : QStringLiteral("\n\nDas ist die Eingabedatei selbst: sie wird durch "
                                        "ihre decodierte Fassung ersetzt.");
    }
    return prompts_.AskYesNo(QString::fromUtf8(ApplicationTitle),
                             QString::fromUtf8(OverwriteQuestion), details) == Answer::Yes;
}

void TForm1::ShowRunStarting(const RunKind& kind) {
    SetCommandsEnabled(false);
    Fortschritt.show();
    Fortschritt.SetProgress(0);
    Fortschritt.repaint();
    if (kind.busyCursor) {
        busyCursor_.emplace();
    }
}

std::optional<RunOutcome> TForm1::CodeInto(const ChosenOutput& output, Direction direction,
                                           std::span<const std::uint8_t> password) {
    // The old file stays whole until the new one is complete; a failed run leaves neither a
    // partial file nor a temporary one. Devices and FIFOs are written directly.
    try {
        // A FIFO without a reader would hold the window still in its open.
        OutputRules rules;
        rules.existing = output.replacing ? ExistingOutput::Replace : ExistingOutput::Refuse;
        rules.reader = FifoReader::MustBeThere;
        rules.terminal = TerminalOutputFor(direction);
        codec_.CreateOutput(LocalPath(output.name), rules);
        eventPass_.Reset();
        coding_ = true;
        const RunOutcome outcome =
            codec_.RunBlocks(direction, password, *this, codec_.UsefulThreads(DefaultThreads));
        coding_ = false;
        return outcome;
    } catch (const RunStopped&) {
        coding_ = false;
        EndCancelledRun();
    } catch (const std::exception& error) {
        coding_ = false;
        EndFailedRun(error, output);
    }
    return std::nullopt;
}

void TForm1::EndFailedRun(const std::exception& error, const ChosenOutput& output) {
    const std::string outputPath = LocalPath(output.name);
    const bool direct = codec_.OutputWrittenDirectly();
    // After a failed flush of its folder the new file stands in the old one's place.
    const auto* fileError = dynamic_cast<const FileError*>(&error);
    const bool oldKept = output.replacing && (fileError == nullptr ||
                                              fileError->Operation() != FileOperation::SyncFolder);
    EndRunWithError(
        FailedRunText(RunFailureText(error, outputPath, direct), outputPath, oldKept, direct));
}

void TForm1::ShowRunEnded(const RunKind& kind, const ChosenOutput& output, RunOutcome outcome) {
    busyCursor_.reset();
    FlushRedraws();
    const std::string outputPath = LocalPath(output.name);
    if (outcome == RunOutcome::Incomplete) {
        EndRunWithError(FailedRunText(IncompleteOutputText(outputPath), outputPath,
                                      output.replacing, codec_.OutputWrittenDirectly()));
        return;
    }
    QString details = ShownName(output.name);
    if (DecodedOutputLooksLikeRandomBytes(kind.direction, codec_.OutputWrittenDirectly(),
                                          outputPath)) {
        details += QStringLiteral("\n\n") + QString::fromUtf8(RandomBytesQuestion);
    }
    // A file offered while the run coded (dropped on the form) wins, as one offered after it.
    if (kind.direction == Direction::Encode && offered_.isEmpty()) {
        lastEncoded_ = EncodedFile{OpenDialog1.fileName, output.name};
    }
    prompts_.ShowMessage(QString::fromUtf8(ApplicationTitle), QString::fromUtf8(kind.endMessage),
                         details);
    Fortschritt.hide();
}

LockedBytes TForm1::TypedPassword() const {
    // The field's own text is the toolkit's; the copies made on the way here are wiped.
    QByteArray utf8 = Edit1.text().toUtf8();
    const WipedAtExit wipedUtf8(utf8);
    ByteString bytes =
        PasswordBytes(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    const WipedAtExit wipedBytes(bytes);
    return LockedBytes(bytes.begin(), bytes.end());
}

void TForm1::RunSeveralFiles(const RunKind& kind, const QStringList& inputs) {
    SeveralFilesRun run(prompts_, codec_, *this, *this, drawn_->Scale(), kind.direction);
    const LockedBytes password = TypedPassword(); // refused before it is asked again
    if (kind.direction == Direction::Encode && !PasswordConfirmed(Edit1.text())) {
        return;
    }
    if (!run.AskDestination(inputs)) {
        return;
    }
    ShowRunStarting(kind);
    eventPass_.Reset();
    coding_ = true;
    run.Code(password);
    coding_ = false;
    busyCursor_.reset();
    FlushRedraws();
    run.ShowEnd();
    Fortschritt.hide();
}

bool TForm1::PasswordConfirmed(const QString& password) {
    if (passwordRepeated_) {
        return true;
    }
    const QString title = QString::fromUtf8(ApplicationTitle);
    if (password.isEmpty()) {
        prompts_.ShowWarning(title, QStringLiteral("Es ist kein Passwort eingegeben: die Datei "
                                                   "wird mit dem eingebauten Standardpasswort "
                                                   "codiert, das jeder kennen kann."));
        return true;
    }
    std::optional<QString> repeated =
        prompts_.AskPassword(RepeatTitle, QStringLiteral("Passwort noch einmal eingeben:"));
    if (!repeated) {
        return false;
    }
    const bool same = *repeated == password;
    repeated->fill(QChar(0)); // the dialog's own field is the toolkit's; this copy is wiped
    if (!same) {
        prompts_.ShowError(title, QStringLiteral("Die Passwörter stimmen nicht überein. Es wurde "
                                                 "nichts geschrieben."));
        return false;
    }
    return true;
}

void TForm1::EndCancelledRun() {
    const bool direct = codec_.OutputWrittenDirectly();
    codec_.CloseFiles();
    busyCursor_.reset();
    Fortschritt.hide();
    FlushRedraws();
    prompts_.ShowMessage(QString::fromUtf8(ApplicationTitle),
                         direct ? QStringLiteral("abgebrochen – was bis dahin geschrieben war, "
                                                 "steht in der Ausgabe.")
                                : QStringLiteral("abgebrochen – es wurde nichts geschrieben."),
                         {});
}

void TForm1::EndRunWithError(const QString& text) {
    codec_.CloseFiles();
    busyCursor_.reset();
    Fortschritt.hide();
    FlushRedraws();
    prompts_.ShowError(QString::fromUtf8(ApplicationTitle), text);
}

void TForm1::SetCommandsEnabled(bool enabled) {
    SpeedButton1.setEnabled(enabled);
    SpeedButton2.setEnabled(enabled);
}

void TForm1::FlushRedraws() {
    ShowHeldCaptions();
    Fortschritt.FlushRedraw();
    Panel2.FlushRedraw();
    Panel3.FlushRedraw();
}

void TForm1::ShowProgress(int percent) {
    Fortschritt.SetProgress(percent);
}

void TForm1::ShowForeColor(const Colour& colour) {
    Fortschritt.SetForeColor(QColor(colour.red, colour.green, colour.blue));
}

void TForm1::ShowBlock(const ByteString& sourceText, const ByteString& codedText) {
    const auto hold = [](ByteString& held, const ByteString& text) {
        const std::span<const std::uint8_t> shown = CaptionBytes(text);
        held.assign(shown.begin(), shown.end());
    };
    hold(heldSource_, sourceText);
    hold(heldCoded_, codedText);
    captionsHeld_ = true;
    if (captionFrame_.Admit()) {
        ShowHeldCaptions();
    }
}

void TForm1::ShowHeldCaptions() {
    if (captionsHeld_) {
        captionsHeld_ = false;
        Panel2.SetCaption(BlockCaption(heldSource_));
        Panel3.SetCaption(BlockCaption(heldCoded_));
    }
}

void TForm1::ProcessEvents() {
    if (eventPass_.Admit()) {
        ShowHeldCaptions(); // the event loop may paint them
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    if (stopRequested_) {
        throw RunStopped{};
    }
}

} // namespace kalvero
